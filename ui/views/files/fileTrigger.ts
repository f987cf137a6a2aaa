// The "@@" typed at the very end of a text field asks for the file search;
// the two characters never stay in the text.
const FILE_SEARCH_TRIGGER = "@@";

export function takeFileTrigger(text: string): { text: string; triggered: boolean } {
  if (!text.endsWith(FILE_SEARCH_TRIGGER)) return { text, triggered: false };
  return { text: text.slice(0, -FILE_SEARCH_TRIGGER.length), triggered: true };
}
