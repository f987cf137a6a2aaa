import { CircleCheck, CircleX, GitBranch, LoaderCircle } from "lucide-react";
import { Badge } from "../kit/Badge";

const icon = "mr-1 h-3 w-3";

// The page's own statuses get an icon each; anything else, such as the
// host's "Cloning" or "Error" loaded after a restart, shows as its own word.
export function DocsRepoStatusBadge({ status }: { status: string }) {
  switch (status) {
    case "pending":
      return (
        <Badge variant="secondary">
          <GitBranch className={icon} /> Pending
        </Badge>
      );
    case "indexing":
      return (
        <Badge variant="outline" className="border-purple-600 text-purple-700 dark:border-purple-400 dark:text-purple-300">
          <LoaderCircle className={`${icon} animate-spin`} /> Indexing
        </Badge>
      );
    case "ready":
      return (
        <Badge variant="outline" className="border-green-600 text-green-700 dark:border-green-500 dark:text-green-400">
          <CircleCheck className={icon} /> Ready
        </Badge>
      );
    case "error":
      return (
        <Badge variant="destructive">
          <CircleX className={icon} /> Error
        </Badge>
      );
    default:
      return <Badge variant="secondary">{status}</Badge>;
  }
}
