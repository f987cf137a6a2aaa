// The in-app log: a level filter, a text search, switching logging off and
// on, and clearing it. Reads and clears the log store, writes nothing else.
import { ChevronDown } from "lucide-react";
import { useEffect, useMemo, useState } from "react";
import { useLogStore, type LogEntry } from "../../data/logStore";
import { uiActions } from "../../data/uiStore";
import { Badge } from "../kit/Badge";
import { Button } from "../kit/Button";
import { cn } from "../kit/cn";
import { Dialog, DialogTitle } from "../kit/Dialog";
import { Input, Label } from "../kit/Input";

type LevelFilter = "all" | "debug" | "error";

// The entries of the level (all of them for "all") whose message contains the
// search text in any letter case, newest first. Without a search no message
// is read, so entries whose text is written on first read stay unwritten
// until their row shows.
function shownLogs(logs: LogEntry[], level: LevelFilter, search: string): LogEntry[] {
  const needle = search.toLowerCase();
  const shown = logs.filter(
    (entry) =>
      (level === "all" || entry.level === level) && (needle === "" || entry.message.toLowerCase().includes(needle)),
  );
  return shown.reverse();
}

// A long session's log holds a hundred thousand entries: building a row for
// each would hold the window for many seconds at every opening and at every
// entry that arrives while it is open. So the rows go into the page a batch
// at a time, newest first, the next batch when the end of those in the page
// comes within a screen of the view.
const ROWS_PER_BATCH = 200;

// `end` is an element after the rows inside the scrolled `list`; both come
// as state, since the dialog's content mounts after the dialog itself.
function useRowsInPage(list: HTMLElement | null, end: HTMLElement | null, total: number): number {
  const [count, setCount] = useState(ROWS_PER_BATCH);
  const more = count < total;
  // Observed afresh after each batch, so an end still in reach after one
  // batch (short rows, a tall window) brings the next one too.
  useEffect(() => {
    if (!more || !list || !end) return;
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) setCount((shown) => shown + ROWS_PER_BATCH);
      },
      { root: list, rootMargin: "100% 0px" },
    );
    observer.observe(end);
    return () => observer.disconnect();
  }, [list, end, more, count]);
  return Math.min(count, total);
}

function timeOfDay(timestamp: Date): string {
  return timestamp.toLocaleTimeString(undefined, { hour: "2-digit", minute: "2-digit", second: "2-digit", hour12: false });
}

function LogRow({ entry }: { entry: LogEntry }) {
  const error = entry.level === "error";
  return (
    <tr className={cn("border-b", error ? "bg-destructive/10 hover:bg-destructive/20" : "hover:bg-muted")}>
      <td className="whitespace-nowrap px-3 py-1 align-top text-xs">{timeOfDay(entry.timestamp)}</td>
      <td className="px-3 py-1 align-top">
        <Badge variant={error ? "destructive" : "default"}>{entry.level}</Badge>
      </td>
      <td className="whitespace-pre-wrap break-all px-3 py-1 font-mono text-xs">{entry.message}</td>
    </tr>
  );
}

// Mounted by the workspace while the logs viewer is open, so the filter and
// the search start afresh at every opening.
export function LogsDialog() {
  const logs = useLogStore((state) => state.logs);
  const logsEnabled = useLogStore((state) => state.logsEnabled);
  const clearLogs = useLogStore((state) => state.clearLogs);
  const toggleLogs = useLogStore((state) => state.toggleLogs);
  const [level, setLevel] = useState<LevelFilter>("all");
  const [search, setSearch] = useState("");
  const shown = useMemo(() => shownLogs(logs, level, search), [logs, level, search]);
  const [list, setList] = useState<HTMLDivElement | null>(null);
  const [end, setEnd] = useState<HTMLDivElement | null>(null);
  const rowsInPage = useRowsInPage(list, end, shown.length);

  return (
    <Dialog
      open
      onClose={() => uiActions.setLogsModalOpen(false)}
      className="flex h-[80vh] max-h-[800px] flex-col gap-0 p-0 sm:max-w-[80vw]"
    >
      <div className="flex items-center justify-between border-b px-6 py-4 pr-12">
        <div className="flex items-center gap-2">
          <DialogTitle>Application Logs</DialogTitle>{" "}
          <Button variant="ghost" size="sm" className="text-muted-foreground" onClick={toggleLogs}>
            {logsEnabled ? "Disable Logs" : "Enable Logs"}
          </Button>
        </div>
        <Button variant="destructive" size="sm" onClick={clearLogs}>
          Clear Logs
        </Button>
      </div>
      <div className="flex items-center gap-2 border-b px-6 py-3">
        <Label htmlFor="logs-level">Filter:</Label>
        <div className="relative">
          <select
            id="logs-level"
            value={level}
            onChange={(event) => setLevel(event.target.value as LevelFilter)}
            className="h-10 appearance-none rounded-md border border-input bg-background pl-3 pr-8 text-sm text-foreground"
          >
            <option value="all">All</option>
            <option value="debug">Debug</option>
            <option value="error">Error</option>
          </select>
          <ChevronDown className="pointer-events-none absolute right-2 top-1/2 h-4 w-4 -translate-y-1/2 text-muted-foreground" />
        </div>
        <Input
          className="flex-1"
          placeholder="Search logs..."
          value={search}
          onChange={(event) => setSearch(event.target.value)}
        />
      </div>
      <div ref={setList} className="m-4 flex-1 overflow-auto rounded-md border">
        {shown.length === 0 ? (
          <div className="flex h-full items-center justify-center text-muted-foreground">No logs to display</div>
        ) : (
          <table className="w-full text-sm">
            <thead className="sticky top-0 bg-background text-left text-xs uppercase">
              <tr className="border-b">
                <th className="w-24 px-3 py-2">Time</th>
                <th className="w-20 px-3 py-2">Level</th>
                <th className="px-3 py-2">Message</th>
              </tr>
            </thead>
            <tbody>
              {shown.slice(0, rowsInPage).map((entry, index) => (
                <LogRow key={shown.length - index} entry={entry} />
              ))}
            </tbody>
          </table>
        )}
        <div ref={setEnd} />
      </div>
      <div className="border-t px-6 py-3 text-sm text-muted-foreground">
        Total: {shown.length} of {logs.length} logs
      </div>
    </Dialog>
  );
}
