// Page entry: renders App into the page's root element once.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import "../assets/index.css";
import { App } from "./App";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
