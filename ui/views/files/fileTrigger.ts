// The "@@" typed at the very end of a text field asks for the file search and
// leaves the text. Where the field has no file search, the chat having no
// project folder, the two characters are only text and stay as typed.
const FILE_SEARCH_TRIGGER = "@@";

export function takeFileTrigger(text: string, canSearch: boolean): { text: string; triggered: boolean } {
  if (!canSearch || !text.endsWith(FILE_SEARCH_TRIGGER)) return { text, triggered: false };
  return { text: text.slice(0, -FILE_SEARCH_TRIGGER.length), triggered: true };
}
