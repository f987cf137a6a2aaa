// How the engine tells the user that a send was refused or a reply failed.
// The application shell hands it its toast function when it starts, so the
// engine itself stays free of any view library.
type ErrorNotice = (text: string) => void;

let showError: ErrorNotice = () => {};

export function setErrorNotice(show: ErrorNotice): void {
  showError = show;
}

export function notifyError(text: string): void {
  showError(text);
}
