import { CircleAlert, LoaderCircle, Server } from "lucide-react";
import { useState, type FormEvent } from "react";
import { toast } from "sonner";
import { appActions, appSelectors, type McpServerRecord } from "../../data/appStore";
import { newId } from "../../data/ids";
import { uiActions } from "../../data/uiStore";
import { mcpClientManager } from "../../engine/mcpClientManager";
import { Button } from "../kit/Button";
import { Dialog, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../kit/Dialog";
import { Input, Label } from "../kit/Input";
import { connectViaScript } from "./connectViaScript";
import { McpServerRow } from "./McpServerRow";

interface TextFieldProps {
  id: string;
  label: string;
  placeholder: string;
  value: string;
  disabled: boolean;
  onChange: (value: string) => void;
}

function TextField({ id, label, onChange, ...input }: TextFieldProps) {
  return (
    <div className="space-y-1.5">
      <Label htmlFor={id}>{label}</Label>
      <Input id={id} {...input} onChange={(event) => onChange(event.target.value)} />
    </div>
  );
}

// Mounted only while open: closing it drops the field texts, the form error
// and the connecting mark, while an add still running carries on and updates
// its record.
export function McpServersDialog({ isOpen }: { isOpen: boolean }) {
  const servers = appSelectors.useMcpServers();
  const [command, setCommand] = useState("");
  const [scriptPath, setScriptPath] = useState("");
  const [formError, setFormError] = useState<string | null>(null);
  const [connectingServerId, setConnectingServerId] = useState<string | null>(null);
  const connecting = connectingServerId !== null;

  const addServer = async (event: FormEvent) => {
    event.preventDefault();
    setFormError(null);
    const cmd = command.trim();
    const script = scriptPath.trim();
    if (!cmd || !script) {
      setFormError("All fields are required.");
      return;
    }
    if (connecting) {
      toast.error("Already connecting to a server. Please wait.");
      return;
    }
    const id = newId();
    // Saved before the host is asked, so a page closed mid-connection keeps it.
    appActions.addMcpServer({ id, cmd, script, status: "connecting", tools: [] });
    toast.success(`Server "${script}" added. Attempting connection...`);
    setScriptPath("");
    setConnectingServerId(id);
    try {
      const outcome = await connectViaScript(id, cmd, script);
      if (outcome.success) {
        appActions.updateMcpServerStatus(id, "connected");
        toast.success(`Successfully connected to server "${script}".`);
        const tools = await mcpClientManager.listTools(id);
        console.log("Tools:", tools);
        appActions.updateMcpServerTools(id, tools);
      } else {
        appActions.updateMcpServerStatus(id, "error", outcome.error ?? "Unknown connection error");
        toast.error(`Failed to connect to server "${script}".`);
      }
    } finally {
      setConnectingServerId(null);
    }
  };

  const handleDeleteServer = async (server: McpServerRecord) => {
    if (server.status === "connecting") {
      toast.error("Cannot delete a server while connecting.");
      return;
    }
    appActions.deleteMcpServer(server.id);
    await mcpClientManager.stopServer(server.id);
    toast.info(`Server "${server.script}" deleted.`);
  };

  return (
    <Dialog open={isOpen} onClose={() => uiActions.setMcpServersModalOpen(false)} className="max-w-3xl grid-cols-[minmax(0,1fr)]">
      <DialogHeader>
        <DialogTitle>Manage MCP Servers</DialogTitle>
        <DialogDescription>Only STDIO transport is supported. SSE and WebSocket not supported yet.</DialogDescription>
      </DialogHeader>
      <form className="space-y-3" onSubmit={(event) => void addServer(event)}>
        <TextField
          id="mcp-command"
          label="Command"
          placeholder="node or python"
          value={command}
          disabled={connecting}
          onChange={setCommand}
        />
        <TextField
          id="script-path"
          label="Script Path"
          placeholder="'/path/to/your/mcp_server.py' or '/path/to/mcp_server.js'"
          value={scriptPath}
          disabled={connecting}
          onChange={setScriptPath}
        />
        {formError && (
          <p role="alert" className="flex items-center gap-2 text-sm text-destructive dark:text-red-400">
            <CircleAlert className="h-4 w-4" />
            {formError}
          </p>
        )}
        <Button type="submit" disabled={connecting || !command || !scriptPath}>
          {connecting ? (
            <>
              <LoaderCircle className="h-4 w-4 animate-spin" />
              Connecting...
            </>
          ) : (
            <>
              <Server className="h-4 w-4" />
              Add &amp; Connect
            </>
          )}
        </Button>
      </form>
      <section className="flex min-h-0 flex-col gap-2">
        <h3 className="font-medium">Added Servers</h3>
        {servers.length === 0 ? (
          <p className="text-sm text-muted-foreground">No MCP servers added yet.</p>
        ) : (
          <div className="max-h-[40vh] space-y-2 overflow-y-auto">
            {servers.map((server) => (
              <McpServerRow
                key={server.id}
                server={server}
                connectingServerId={connectingServerId}
                handleDeleteServer={(record) => void handleDeleteServer(record)}
              />
            ))}
          </div>
        )}
      </section>
      <DialogFooter>
        <Button variant="outline" onClick={() => uiActions.setMcpServersModalOpen(false)}>
          Close
        </Button>
      </DialogFooter>
    </Dialog>
  );
}
