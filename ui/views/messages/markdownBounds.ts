// Whether a text is safe to hand to the Markdown parser. Its time grows with
// the square of a line's nesting ("- - - - …", "> > > …") and of the emphasis
// and bracket marks within one paragraph: a 20 KB line of "- " holds the page
// for minutes, and a model stuck repeating a mark produces just that. A text
// past these bounds is shown as plain text instead; no reply of real content
// comes near them. Fenced code is not parsed for either, so it counts for
// neither, however large.
//
//   withinMarkdownBounds("- ".repeat(10_000) + "deep")  // false
const MAX_LINE_NESTING = 400; // leading characters of markers and indentation
const MAX_MARKS_PER_PARAGRAPH = 5000;

const isBlank = (c: string) => c === " " || c === "\t" || c === "\r";
// List and quote markers, ordered-list numbers, and the space between them.
const NESTING = /^[ \t\r>*+\-0-9.)]*/;
const MARKS = /[*_~[\]]/g;
const FENCE = /^ {0,3}(`{3,}|~{3,})/;

export function withinMarkdownBounds(text: string): boolean {
  let marks = 0;
  let fence: string | null = null; // the run that opened the fenced code we are in
  for (const line of text.split("\n")) {
    const run = FENCE.exec(line)?.[1];
    if (fence !== null) {
      // Only a run of the same mark, at least as long and alone on its line, closes it.
      if (run?.[0] === fence[0] && run.length >= fence.length && line.trim() === run) fence = null;
      continue;
    }
    if (run) {
      fence = run;
      continue;
    }
    const prefix = NESTING.exec(line)![0];
    if (prefix.length > MAX_LINE_NESTING && [...prefix].some((c) => !isBlank(c))) return false;
    // A blank line ends the paragraph, and the marks counted with it.
    if (line.trim() === "") marks = 0;
    else if ((marks += line.match(MARKS)?.length ?? 0) > MAX_MARKS_PER_PARAGRAPH) return false;
  }
  return true;
}
