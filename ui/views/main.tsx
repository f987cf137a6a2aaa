// Page entry: renders App into the page's root element once.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import "../assets/index.css";
import { setMcpServerConnector } from "../data/appStore";
import { mcpClientManager } from "../engine/mcpClientManager";
import { setToolServerManager } from "../engine/tools";
import { App } from "./App";

// The saved tool servers are relaunched during start-up, and every request
// offers their tools, so the manager is handed over before App renders.
setToolServerManager(mcpClientManager);
setMcpServerConnector((clientId, command, script) => mcpClientManager.connectToServer(clientId, command, script));

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
