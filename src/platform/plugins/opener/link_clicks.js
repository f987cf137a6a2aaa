// Takes over clicks on external links so they open in the system's default
// handler instead of in the view. Runs before the page's own scripts.
(() => {
  // The invoke channel the host made for the main frame, taken before the
  // page's own scripts take it away.
  const send = window.__VEMORA_INVOKE__;
  const schemes = new Set(["http:", "https:", "mailto:", "tel:"]);
  window.addEventListener("click", (event) => {
    // A click a script made is not the user's: it goes on to the view, which
    // starts nothing for it.
    if (!event.isTrusted) return;
    if (event.defaultPrevented || event.button !== 0 || event.altKey || event.metaKey) return;
    const anchor = event
      .composedPath()
      .find((node) => node instanceof Element && node.nodeName.toUpperCase() === "A");
    if (!anchor || !anchor.hasAttribute("href") || !anchor.href) return;
    if (anchor.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(anchor.href, window.location.href);
    } catch {
      return;
    }
    if (url.origin === window.location.origin || !schemes.has(url.protocol)) return;
    event.preventDefault();
    send({ cmd: "plugin:opener|open_url", args: { url: url.href } }).then((answer) => {
      if (!answer.ok) console.error("Could not open the link:", answer.error);
    });
  });
})();
