// Runs in the page: the contrast of every text, list marker and icon that
// `arguments[0]` (a selector, or the whole page) shows, each against what
// lies beneath it as the window draws it. Beneath is worked out from the
// element's ancestors: the nearest opaque background, or else the page's
// gradient, taken at each of its colours (its lightest and darkest spots),
// with every translucent layer in between put over it and a glass panel's
// backdrop saturation applied to what lies behind the panel. Colours are
// turned into sRGB by a canvas, so any CSS colour form reads.
//
//   const rows = await session.executeScript(measureContrast, null);
//   // [{ kind: "text", what: "Result:", ratio: 2.8, needed: 4.5, colour }, …]
//
// Each row holds the worst ratio over the gradient's colours. Text needs
// 4.5:1, large text (24 px, or 18.66 px bold) and icons and markers 3:1.
// Highlighted code keeps its own fixed scheme and is left out, as are
// inactive controls (the idle send button excepted) and what is invisible
// or covered.
export const measureContrast = `
  const scope = arguments[0] ? document.querySelector(arguments[0]) : document.body;
  const canvas = document.createElement("canvas");
  canvas.width = canvas.height = 1;
  const ctx = canvas.getContext("2d", { willReadFrequently: true });
  const rgba = (css) => {
    ctx.clearRect(0, 0, 1, 1);
    ctx.fillStyle = "rgba(0,0,0,0)";
    ctx.fillStyle = css;
    ctx.fillRect(0, 0, 1, 1);
    const [r, g, b, a] = ctx.getImageData(0, 0, 1, 1).data;
    return [r, g, b, a / 255];
  };
  const white = [255, 255, 255, 1];
  const over = (top, bottom) => [0, 1, 2].map((i) => top[i] * top[3] + bottom[i] * (1 - top[3])).concat(1);
  // The filter function saturate(s) as the filter effects define it.
  const saturate = ([r, g, b], s) => [
    (0.213 + 0.787 * s) * r + (0.715 - 0.715 * s) * g + (0.072 - 0.072 * s) * b,
    (0.213 - 0.213 * s) * r + (0.715 + 0.285 * s) * g + (0.072 - 0.072 * s) * b,
    (0.213 - 0.213 * s) * r + (0.715 - 0.715 * s) * g + (0.072 + 0.928 * s) * b,
  ].map((v) => Math.min(255, Math.max(0, v))).concat(1);
  const luminance = (c) => {
    const [r, g, b] = c.slice(0, 3).map((v) => {
      v /= 255;
      return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const ratio = (a, b) => {
    const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (hi + 0.05) / (lo + 0.05);
  };
  const colourFunctions = /(?:rgba?|oklch|oklab|lab|lch|hsla?|color)\\([^()]*\\)|#[0-9a-f]{3,8}\\b/gi;
  const saturation = (style) => {
    const filter = style.backdropFilter || style.webkitBackdropFilter || "";
    const match = /saturate\\(([\\d.]+)(%?)\\)/.exec(filter);
    return match ? Number(match[1]) / (match[2] ? 100 : 1) : 1;
  };
  // Layers, innermost first, put over a base from the outermost in.
  const compose = (layers, base) =>
    layers.reduceRight((acc, layer) => over(layer.colour, layer.saturate === 1 ? acc : saturate(acc, layer.saturate)), base);
  // What is drawn beneath the element's middle, topmost first: the element,
  // then what it lies over (its ancestors, or a block it floats over, as a
  // copy button over its code). Out of view, its ancestors. Null when
  // something else lies over its middle: it is cut off there (a bubble's
  // button at the scrolled area's edge) or covered, and not seen.
  const stackUnder = (element) => {
    const box = element.getBoundingClientRect();
    const x = box.left + box.width / 2, y = box.top + box.height / 2;
    if (x >= 0 && y >= 0 && x < innerWidth && y < innerHeight) {
      const hits = document.elementsFromPoint(x, y);
      // An element the pointer passes through (an inactive button) is never
      // among the hits, so it is judged by what lies under it alone.
      const passedThrough = getComputedStyle(element).pointerEvents === "none";
      if (!passedThrough && hits.length > 0 && !element.contains(hits[0])) return null;
      return [element, ...hits.filter((node) => !element.contains(node))];
    }
    const ancestors = [];
    for (let node = element; node; node = node.parentElement) ancestors.push(node);
    return ancestors;
  };
  // Every colour the element can have beneath it.
  const beneath = (stack) => {
    const layers = [];
    for (const node of stack) {
      const style = getComputedStyle(node);
      const colour = rgba(style.backgroundColor);
      if (style.backgroundImage.includes("gradient")) {
        const stops = (style.backgroundImage.match(colourFunctions) ?? []).map(rgba);
        const ground = colour[3] > 0 ? over(colour, white) : white;
        // What shows through a stop that is not opaque (the page's base
        // colour beside its spots) counts as one more colour.
        const seen = stops.filter((c) => c[3] > 0).map((stop) => over(stop, ground));
        const bases = stops.some((c) => c[3] < 1) || seen.length === 0 ? [ground, ...seen] : seen;
        return bases.map((base) => compose(layers, base));
      }
      if (colour[3] >= 1) return [compose(layers, colour)];
      layers.push({ colour, saturate: saturation(style) });
    }
    return [compose(layers, white)];
  };
  const opacityOf = (element) => {
    let opacity = 1;
    for (let node = element; node; node = node.parentElement) opacity *= Number(getComputedStyle(node).opacity);
    return opacity;
  };
  const shown = (element) => {
    const rect = element.getBoundingClientRect();
    const style = getComputedStyle(element);
    return rect.width >= 2 && rect.height >= 2 && style.visibility !== "hidden" && opacityOf(element) >= 0.05;
  };
  const exempt = (element) => {
    if (element.closest('pre[class*="language-"], code[class*="language-"], .sr-only, option')) return true;
    const disabled = element.closest("button:disabled, [aria-disabled='true']");
    return disabled !== null && disabled.getAttribute("title") !== "Enter";
  };
  const rows = [];
  const measure = (kind, what, element, css, needed) => {
    const colour = rgba(css);
    colour[3] *= opacityOf(element);
    const stack = stackUnder(element);
    if (colour[3] === 0 || stack === null) return;
    const worst = Math.min(...beneath(stack).map((base) => ratio(over(colour, base), base)));
    rows.push({ kind, what: what.slice(0, 40), ratio: Math.round(worst * 100) / 100, needed, colour: css });
  };
  for (const element of scope.querySelectorAll("*")) {
    if (exempt(element) || !shown(element)) continue;
    const style = getComputedStyle(element);
    if (element instanceof SVGSVGElement) {
      const paint = style.stroke !== "none" && rgba(style.stroke)[3] > 0 ? style.stroke : style.fill;
      const label = element.closest("[title], [aria-label]");
      measure("icon", label?.getAttribute("title") ?? label?.getAttribute("aria-label") ?? element.getAttribute("class") ?? "svg", element, paint, 3);
      continue;
    }
    if (element instanceof SVGElement) continue;
    if (element.tagName === "LI" && style.listStyleType !== "none") {
      measure("marker", element.textContent.trim(), element, getComputedStyle(element, "::marker").color, 3);
    }
    const ownText = [...element.childNodes].filter((n) => n.nodeType === 3).map((n) => n.textContent).join("").trim();
    if (!ownText) continue;
    const size = parseFloat(style.fontSize);
    const large = size >= 24 || (size >= 18.66 && Number(style.fontWeight) >= 700);
    measure("text", ownText, element, style.color, large ? 3 : 4.5);
  }
  return rows;
`;

// The rows of `measureContrast` below what they need.
export const belowNeeded = (rows) => rows.filter((row) => row.ratio < row.needed);

// The same, worked out in the page: `run(contrastFailures, null)` is empty
// when every row reaches its ratio.
export const contrastFailures = `
  return (function () { ${measureContrast} }).apply(null, arguments).filter((row) => row.ratio < row.needed);
`;
