import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, test, vi } from "vitest";
import { AssistantMarkdown } from "./AssistantMarkdown";
import { codeLanguage } from "./CodeBlock";

afterEach(cleanup);

function show(text: string, copiedCode: string | null = null, copyToClipboard = vi.fn()) {
  const view = render(
    <AssistantMarkdown text={text} codeId="m1" copiedCode={copiedCode} copyToClipboard={copyToClipboard} />,
  );
  return { ...view, copyToClipboard };
}

describe("code blocks", () => {
  test("a fence with a language gets highlighting and two copy buttons", () => {
    const { container, copyToClipboard } = show('```json\n{"a": 1}\n```');
    expect(container.querySelectorAll(".token").length).toBeGreaterThan(0);
    expect(screen.getAllByTitle("Copy code")).toHaveLength(2);
    fireEvent.click(screen.getByText("Copy"));
    expect(copyToClipboard).toHaveBeenCalledWith('{"a": 1}', "m1");
  });

  test("a fence without an info word is plain code without buttons", () => {
    const { container } = show("```\nplain\n```");
    expect(container.querySelector("code")?.textContent).toBe("plain\n");
    expect(screen.queryByTitle("Copy code")).toBeNull();
  });

  // The element's text keeps every line and its indentation; the block style
  // keeps them on screen (whitespace is measured in the real window).
  test.each([
    ["an untagged fence", "```\nif (a) {\n    b();\n}\n```"],
    ["indented code", "text\n\n    if (a) {\n        b();\n    }\n"],
  ])("%s is a block of plain code with its lines", (_, text) => {
    const { container } = show(text);
    const code = container.querySelector("code")!;
    const lines = code.textContent!.replace(/\n$/, "").split("\n");
    expect(lines).toEqual(["if (a) {", "    b();", "}"]);
    expect(code.className).toContain("whitespace-pre");
  });

  test("inline code stays inline even with a language-like class", () => {
    const { container } = show("use `x = 1` here");
    expect(container.querySelector("p code")?.textContent).toBe("x = 1");
    expect(screen.queryByTitle("Copy code")).toBeNull();
  });

  test("every block of the copied message shows Copied!", () => {
    show("```js\na()\n```\n\n```py\nb()\n```", "m1");
    expect(screen.getAllByText("Copied!")).toHaveLength(2);
  });

  test("a reply that grows keeps its code block and updates it in place", () => {
    const start = "Text\n\n```ts\nconst a = 1;\n```\n\nMore";
    const { container, rerender, copyToClipboard } = show(start);
    const block = container.querySelector(".code-block");
    rerender(<AssistantMarkdown text={`${start} words`} codeId="m1" copiedCode={null} copyToClipboard={copyToClipboard} />);
    expect(container.querySelector(".code-block")).toBe(block);
    expect(container.textContent).toContain("More words");
  });

  test("an unknown language keeps the frame without colours", () => {
    const { container } = show("```nosuchlang\nx\n```");
    expect(screen.getAllByTitle("Copy code")).toHaveLength(2);
    expect(container.querySelectorAll(".token")).toHaveLength(0);
  });

  test.each([
    ["language-css-extras", "css"],
    ["foo language-py bar", "py"],
    ["", null],
    [undefined, null],
  ])("language of class %s is %s", (className, language) => {
    expect(codeLanguage(className)).toBe(language);
  });
});

describe("untrusted text", () => {
  test("raw HTML is shown as text", () => {
    const { container } = show('Hello <b>bold</b> <img src=x onerror="alert(1)">');
    expect(container.querySelector("b")).toBeNull();
    expect(container.querySelector("img")).toBeNull();
    expect(container.textContent).toContain("<b>bold</b>");
  });

  test.each([
    ["https://example.com/a", "https://example.com/a"],
    ["http://example.com", "http://example.com"],
    ["mailto:a@b.c", "mailto:a@b.c"],
    ["ircs://irc.example.org", "ircs://irc.example.org"],
    ["xmpp:user@example.org", "xmpp:user@example.org"],
    ["docs/page.md", "docs/page.md"],
    ["javascript:alert(1)", ""],
    ["data:text/html,hi", ""],
    ["file:///etc/passwd", ""],
  ])("link target %s becomes %s", (target, href) => {
    const { container } = show(`[link](${target})`);
    expect(container.querySelector("a")?.getAttribute("href")).toBe(href);
  });

  test("GitHub features: table, task list, strikethrough, autolink", () => {
    const { container } = show("| a |\n|---|\n| 1 |\n\n- [x] done\n\n~~gone~~ www.example.com");
    expect(container.querySelector("table")).not.toBeNull();
    expect(container.querySelector('input[type="checkbox"]')).not.toBeNull();
    expect(container.querySelector("del")?.textContent).toBe("gone");
    expect(container.querySelector("a")?.getAttribute("href")).toBe("http://www.example.com");
  });
});

// Text the parser would take minutes over, as a model stuck repeating a mark
// writes it, is shown as it stands; real content at the same scale is still
// Markdown.
describe("text past the parser's bounds", () => {
  const paragraphs = (count: number, line: string) => Array.from({ length: count }, () => line).join("\n\n");
  test.each([
    ["a line nested 10,000 lists deep", "- ".repeat(10_000) + "deep"],
    ["a line nested 10,000 quotes deep", "> ".repeat(10_000) + "deep"],
    ["lists indented 2,000 levels deep", Array.from({ length: 2000 }, (_, i) => " ".repeat(2 * i) + "- x").join("\n")],
    ["a paragraph of 20,000 emphasis marks", "*a".repeat(20_000)],
    ["a paragraph of 20,000 unclosed brackets", "[a".repeat(20_000)],
  ])("%s is shown as plain text", (_name, text) => {
    const { container } = show(text);
    expect(container.querySelector("ul, blockquote, em, a")).toBeNull();
    expect(container.textContent).toBe(text);
  });

  test.each([
    ["a list nested 20 deep", Array.from({ length: 20 }, (_, i) => " ".repeat(2 * i) + "- item").join("\n"), "ul ul ul"],
    ["400 paragraphs of 14 marks each", paragraphs(400, "**bold** *soft* [a](https://example.com) ~~old~~ _it_"), "del"],
    ["a fence of 700 lines of 9 marks each", "```\n" + "    x = [a_b * c_d] * [e_f]\n".repeat(700) + "```", "code"],
  ])("%s is still Markdown", (_name, text, selector) => {
    const { container } = show(text);
    expect(container.querySelector(selector)).not.toBeNull();
  });
});

describe("images", () => {
  // Nothing of a reply may reach out on its own: an image is a link to its
  // address, labelled with its alt text, and no element loads anything.
  test.each([
    ["![the chart](https://example.test/chart.png?leak=1)", "the chart", "https://example.test/chart.png?leak=1"],
    ["![](http://example.test/x.png)", "http://example.test/x.png", "http://example.test/x.png"],
    ["![local](img/x.png)", "local", "img/x.png"],
  ])("%j shows the link %j", (text, label, href) => {
    const { container } = show(text);
    expect(container.querySelector("img, picture, source, video, audio, iframe")).toBeNull();
    const link = screen.getByRole("link");
    expect(link.textContent).toBe(label);
    expect(link.getAttribute("href")).toBe(href);
  });

  test("an image whose address the link rule empties is only its alt text", () => {
    const { container } = show("![secret](javascript:alert(1))");
    expect(container.querySelector("img, a")).toBeNull();
    expect(container.textContent).toContain("secret");
  });
});

describe("task lists", () => {
  test("an item is marked by its checkbox inside a list without bullets", () => {
    const { container } = show("- [x] done\n- [ ] open");
    const list = container.querySelector("ul")!;
    expect(list.className).toContain("contains-task-list");
    expect([...list.querySelectorAll("li")].map((item) => item.className)).toEqual(["task-list-item", "task-list-item"]);
    expect(list.querySelectorAll('input[type="checkbox"]')).toHaveLength(2);
  });
});

describe("link clicks", () => {
  // Whether a click on the text's one link is left to the view to follow.
  // The verdict is read last on the click's way up, and the test DOM is then
  // kept from following the link itself.
  function clickLink(text: string): boolean {
    const { container } = show(text);
    let followed: boolean | undefined;
    const verdict = (event: Event) => {
      followed = !event.defaultPrevented;
      event.preventDefault();
    };
    window.addEventListener("click", verdict);
    try {
      fireEvent.click(container.querySelector("a")!);
    } finally {
      window.removeEventListener("click", verdict);
    }
    return followed!;
  }

  // A target in the page's own origin would replace the app in the view;
  // another origin is the host's to open outside, and a place in the page
  // is only scrolled to.
  test.each([
    ["a relative path", "[readme](README.md)", false],
    ["a path from the root", "[home](/)", false],
    ["a query of the page", "[again](?tab=1)", false],
    ["the emptied target of a refused scheme", "[run](javascript:alert(1))", false],
    ["an image's relative address", "![chart](img/chart.png)", false],
    ["another origin", "[docs](https://example.com/docs)", true],
    ["a place in the page", "[top](#top)", true],
    ["a footnote", "See[^1].\n\n[^1]: The note.", true],
  ])("a link to %s is followed: %s", (_name, text, followed) => {
    expect(clickLink(text)).toBe(followed);
  });
});
