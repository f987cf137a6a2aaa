// The host's link-click script (injected into the page by the opener plugin)
// decides which clicks leave the app for the system's default handler.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { beforeAll, beforeEach, describe, expect, test, vi } from "vitest";

const script = readFileSync(
  resolve(__dirname, "../../src/platform/plugins/opener/link_clicks.js"),
  "utf8",
);

const postMessage = vi.fn(() => Promise.resolve({ ok: true, value: null }));
let prevented: boolean | undefined;

beforeAll(() => {
  window.__VEMORA_INVOKE__ = postMessage;
  // The test DOM follows a link as the event passes the anchor, before any
  // window listener could cancel it; here it must never navigate or fetch.
  Object.defineProperty(HTMLAnchorElement.prototype, "dispatchEvent", {
    value: HTMLElement.prototype.dispatchEvent,
  });
  new Function(script)();
  // Registered after the script's listener, so it sees the script's verdict.
  window.addEventListener("click", (event) => {
    prevented = event.defaultPrevented;
  });
});

beforeEach(() => {
  postMessage.mockClear();
  prevented = undefined;
  document.body.innerHTML = "";
});

function link(attributes: Record<string, string>): HTMLAnchorElement {
  const anchor = document.createElement("a");
  for (const [name, value] of Object.entries(attributes)) anchor.setAttribute(name, value);
  anchor.append(document.createElement("span"));
  document.body.append(anchor);
  return anchor;
}

// A click as the user makes it, unless `trusted` is false: the test DOM's
// events are a script's, and so untrusted, unless told otherwise.
function click(target: Element, init: MouseEventInit = {}, trusted = true) {
  const event = new MouseEvent("click", { bubbles: true, cancelable: true, composed: true, button: 0, ...init });
  Object.defineProperty(event, "isTrusted", { value: trusted });
  target.dispatchEvent(event);
}

const external = "https://example.com/docs";
const blank = { href: external, target: "_blank" };

describe("link clicks", () => {
  test.each([
    ["a _blank link to another origin", blank, {}, true],
    ["the same link without _blank", { href: external }, {}, false],
    ["without _blank but with Ctrl", { href: external }, { ctrlKey: true }, true],
    ["without _blank but with Shift", { href: external }, { shiftKey: true }, true],
    ["with Alt", blank, { altKey: true }, false],
    ["with Meta", blank, { metaKey: true }, false],
    ["with the middle button", blank, { button: 1 }, false],
    ["a link to the page's own origin", { href: `${location.origin}/x`, target: "_blank" }, {}, false],
    ["an http link", { href: "http://example.org/", target: "_blank" }, {}, true],
    ["a mailto link", { href: "mailto:a@example.com", target: "_blank" }, {}, true],
    ["a tel link", { href: "tel:+123", target: "_blank" }, {}, true],
    ["an ftp link", { href: "ftp://example.com/f", target: "_blank" }, {}, false],
    ["an anchor without href", { target: "_blank" }, {}, false],
  ])("%s", (_name, attributes, init, taken) => {
    const anchor = link(attributes);
    click(anchor.firstElementChild!, init);
    expect(prevented).toBe(taken);
    if (taken) {
      expect(postMessage).toHaveBeenCalledWith({
        cmd: "plugin:opener|open_url",
        args: { url: anchor.href },
      });
    } else {
      expect(postMessage).not.toHaveBeenCalled();
    }
  });

  test("a click a script made is left alone", () => {
    click(link(blank), {}, false);
    expect(prevented).toBe(false);
    expect(postMessage).not.toHaveBeenCalled();
  });

  test("a click the page already cancelled is left alone", () => {
    const anchor = link(blank);
    anchor.addEventListener("click", (event) => event.preventDefault());
    click(anchor);
    expect(postMessage).not.toHaveBeenCalled();
  });

  test("a link inside a shadow root is found on the composed path", () => {
    const host = document.createElement("div");
    document.body.append(host);
    const anchor = document.createElement("a");
    anchor.href = external;
    anchor.target = "_blank";
    host.attachShadow({ mode: "open" }).append(anchor);
    click(anchor);
    expect(postMessage).toHaveBeenCalledWith({
      cmd: "plugin:opener|open_url",
      args: { url: "https://example.com/docs" },
    });
  });
});
