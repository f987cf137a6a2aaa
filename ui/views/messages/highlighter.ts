// The syntax highlighter with the languages assistant replies commonly use,
// registered under their usual short names, and the dark colour scheme.
import { PrismLight } from "react-syntax-highlighter";
import bash from "react-syntax-highlighter/dist/esm/languages/prism/bash";
import c from "react-syntax-highlighter/dist/esm/languages/prism/c";
import cpp from "react-syntax-highlighter/dist/esm/languages/prism/cpp";
import csharp from "react-syntax-highlighter/dist/esm/languages/prism/csharp";
import css from "react-syntax-highlighter/dist/esm/languages/prism/css";
import diff from "react-syntax-highlighter/dist/esm/languages/prism/diff";
import docker from "react-syntax-highlighter/dist/esm/languages/prism/docker";
import go from "react-syntax-highlighter/dist/esm/languages/prism/go";
import ini from "react-syntax-highlighter/dist/esm/languages/prism/ini";
import java from "react-syntax-highlighter/dist/esm/languages/prism/java";
import javascript from "react-syntax-highlighter/dist/esm/languages/prism/javascript";
import json from "react-syntax-highlighter/dist/esm/languages/prism/json";
import jsx from "react-syntax-highlighter/dist/esm/languages/prism/jsx";
import kotlin from "react-syntax-highlighter/dist/esm/languages/prism/kotlin";
import markdown from "react-syntax-highlighter/dist/esm/languages/prism/markdown";
import markup from "react-syntax-highlighter/dist/esm/languages/prism/markup";
import php from "react-syntax-highlighter/dist/esm/languages/prism/php";
import powershell from "react-syntax-highlighter/dist/esm/languages/prism/powershell";
import python from "react-syntax-highlighter/dist/esm/languages/prism/python";
import ruby from "react-syntax-highlighter/dist/esm/languages/prism/ruby";
import rust from "react-syntax-highlighter/dist/esm/languages/prism/rust";
import scss from "react-syntax-highlighter/dist/esm/languages/prism/scss";
import sql from "react-syntax-highlighter/dist/esm/languages/prism/sql";
import swift from "react-syntax-highlighter/dist/esm/languages/prism/swift";
import toml from "react-syntax-highlighter/dist/esm/languages/prism/toml";
import tsx from "react-syntax-highlighter/dist/esm/languages/prism/tsx";
import typescript from "react-syntax-highlighter/dist/esm/languages/prism/typescript";
import yaml from "react-syntax-highlighter/dist/esm/languages/prism/yaml";
import { vscDarkPlus } from "react-syntax-highlighter/dist/esm/styles/prism";

const languages: [string[], unknown][] = [
  [["bash", "sh", "shell", "zsh"], bash],
  [["c", "h"], c],
  [["cpp", "c++", "cc", "hpp"], cpp],
  [["csharp", "cs"], csharp],
  [["css"], css],
  [["diff", "patch"], diff],
  [["docker", "dockerfile"], docker],
  [["go", "golang"], go],
  [["ini"], ini],
  [["java"], java],
  [["javascript", "js", "mjs", "cjs"], javascript],
  [["json", "jsonc"], json],
  [["jsx"], jsx],
  [["kotlin", "kt"], kotlin],
  [["markdown", "md"], markdown],
  [["markup", "html", "xml", "svg"], markup],
  [["php"], php],
  [["powershell", "ps1"], powershell],
  [["python", "py"], python],
  [["ruby", "rb"], ruby],
  [["rust", "rs"], rust],
  [["scss"], scss],
  [["sql"], sql],
  [["swift"], swift],
  [["toml"], toml],
  [["tsx"], tsx],
  [["typescript", "ts"], typescript],
  [["yaml", "yml"], yaml],
];

for (const [names, grammar] of languages) {
  for (const name of names) PrismLight.registerLanguage(name, grammar);
}

// The scheme colours plain text #d4d4d4 in every language; the stock theme
// tints whole JavaScript and CSS blocks instead.
const plainText = { color: "#d4d4d4" };
const languageTints = Object.keys(vscDarkPlus).filter((selector) =>
  /^(pre|code)\[class\*="language-(javascript|jsx|typescript|tsx|css|html)"\]$/.test(selector),
);
export const codeTheme: Record<string, React.CSSProperties> = {
  ...vscDarkPlus,
  ...Object.fromEntries(languageTints.map((selector) => [selector, plainText])),
};

export const Highlighter = PrismLight;
