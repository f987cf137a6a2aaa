import { Trash2 } from "lucide-react";
import type { McpServerRecord } from "../../data/appStore";
import { Button } from "../kit/Button";
import { McpServerStatusBadge } from "./McpServerStatusBadge";

export interface McpServerRowProps {
  server: McpServerRecord;
  // The server the open dialog is connecting, if any.
  connectingServerId: string | null;
  handleDeleteServer: (server: McpServerRecord) => void;
}

export function McpServerRow({ server, connectingServerId, handleDeleteServer }: McpServerRowProps) {
  const connecting = server.id === connectingServerId;
  const toolNames = server.tools.map((tool) => tool.name).join(", ");
  return (
    <div data-server-id={server.id} className="flex items-center justify-between gap-3 rounded-md border p-3">
      <div className="min-w-0 flex-1 space-y-1">
        <p className="truncate font-medium">{toolNames || "No tools available"}</p>
        <p className="truncate text-xs text-muted-foreground">
          {server.cmd} {server.script}
        </p>
        {server.status === "error" && server.errorMessage && (
          <p className="truncate text-xs text-destructive dark:text-red-400" title={server.errorMessage}>
            Error: {server.errorMessage}
          </p>
        )}
      </div>
      <div className="flex shrink-0 items-center gap-2">
        <McpServerStatusBadge status={connecting ? "connecting" : server.status} />
        <Button
          variant="ghost"
          size="icon"
          className="h-8 w-8"
          title={`Delete ${server.script}`}
          disabled={connecting}
          onClick={() => handleDeleteServer(server)}
        >
          <Trash2 className="h-4 w-4" />
        </Button>
      </div>
    </div>
  );
}
