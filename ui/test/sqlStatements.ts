// Splits a query text into its statements at the ";" that end them, the way
// SQLite's own tokenizer sees the text: a ";" inside a quoted literal, a quoted
// identifier or a comment does not end a statement. Statements that hold only
// blanks or comments are dropped, as SQLite skips them.

function skipQuoted(text: string, start: number, close: string): number {
  let i = start + 1;
  while (i < text.length) {
    if (text[i] === close) {
      // A doubled quote stands for one quote character inside the literal.
      if (close !== "]" && text[i + 1] === close) {
        i += 2;
        continue;
      }
      return i + 1;
    }
    i++;
  }
  return i;
}

function skipComment(text: string, start: number): number {
  if (text.startsWith("--", start)) {
    const end = text.indexOf("\n", start);
    return end < 0 ? text.length : end + 1;
  }
  const end = text.indexOf("*/", start + 2);
  return end < 0 ? text.length : end + 2;
}

function isOnlyBlanksAndComments(text: string): boolean {
  let i = 0;
  while (i < text.length) {
    if (/\s/.test(text[i])) i++;
    else if (text.startsWith("--", i) || text.startsWith("/*", i)) i = skipComment(text, i);
    else return false;
  }
  return true;
}

export function splitStatements(query: string): string[] {
  const statements: string[] = [];
  let begin = 0;
  let i = 0;
  while (i < query.length) {
    const c = query[i];
    if (c === "'" || c === '"' || c === "`") i = skipQuoted(query, i, c);
    else if (c === "[") i = skipQuoted(query, i, "]");
    else if (query.startsWith("--", i) || query.startsWith("/*", i)) i = skipComment(query, i);
    else if (c === ";") {
      statements.push(query.slice(begin, i + 1));
      begin = ++i;
    } else i++;
  }
  statements.push(query.slice(begin));
  return statements.filter((statement) => !isOnlyBlanksAndComments(statement.replace(/;$/, "")));
}
