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
