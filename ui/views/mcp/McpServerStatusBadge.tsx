import { CircleX, LoaderCircle, Plug } from "lucide-react";
import { Badge } from "../kit/Badge";

export function McpServerStatusBadge({ status }: { status: string }) {
  switch (status) {
    case "connecting":
      return (
        <Badge variant="outline" className="gap-1 border-blue-600 text-blue-700 dark:border-blue-400 dark:text-blue-300">
          <LoaderCircle className="h-3 w-3 animate-spin" /> Connecting
        </Badge>
      );
    case "connected":
      return (
        <Badge variant="outline" className="gap-1 border-green-600 text-green-700 dark:border-green-500 dark:text-green-400">
          <Plug className="h-3 w-3" /> Connected
        </Badge>
      );
    case "error":
      return (
        <Badge variant="destructive" className="gap-1">
          <CircleX className="h-3 w-3" /> Error
        </Badge>
      );
    default:
      return <Badge variant="secondary">{status}</Badge>;
  }
}
