// How the engine and the data actions tell the user that a send was refused,
// a reply failed or a background job finished. The application shell hands
// them its toast functions when it starts, so neither depends on a view
// library.
type Notice = (text: string) => void;

let showError: Notice = () => {};
let showPlain: Notice = () => {};

export function setErrorNotice(show: Notice): void {
  showError = show;
}

export function setPlainNotice(show: Notice): void {
  showPlain = show;
}

export function notifyError(text: string): void {
  showError(text);
}

export function notify(text: string): void {
  showPlain(text);
}
