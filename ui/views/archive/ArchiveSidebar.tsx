// The archive's sidebar: back to the workspace, the search, the filter panel,
// and either the search results or the project tree.
import { ArrowLeft, ChevronDown, ChevronLeft, ChevronRight, Search, SlidersHorizontal } from "lucide-react";
import { useEffect, useMemo, useState } from "react";
import { useNavigate } from "react-router-dom";
import { ProjectAvatar } from "../kit/Avatars";
import { Button } from "../kit/Button";
import { cn } from "../kit/cn";
import { Collapse } from "../kit/Collapse";
import { Input, Label } from "../kit/Input";
import { debounce } from "../../engine/rateLimit";
import { ChatList, rowButton, rowFocus } from "../shell/rows";
import { archiveChatMenuItems, ArchiveProjectRow } from "./ArchiveRows";
import { archiveActions, archiveSelectors, useArchiveStore } from "./archiveStore";
import { dateRangeLabel, isNextDisabled } from "./days";

const QUERY_PAUSE_MS = 400;
const caption = "text-xs font-semibold uppercase tracking-wider text-muted-foreground";

// The box keeps its own text; the store gets it once typing has paused.
function SearchBox() {
  const [text, setText] = useState("");
  const applyQuery = useMemo(() => debounce(archiveActions.setFilterQuery, QUERY_PAUSE_MS), []);
  useEffect(() => applyQuery(text), [applyQuery, text]);
  // A query still waiting must not land after the archive has been left.
  useEffect(() => () => applyQuery.cancel(), [applyQuery]);
  return (
    <div className="relative">
      <Search className="pointer-events-none absolute left-2.5 top-1/2 h-4 w-4 -translate-y-1/2 text-muted-foreground" />
      <Input
        className="pl-8"
        placeholder="Search archives..."
        value={text}
        onChange={(event) => setText(event.target.value)}
      />
    </div>
  );
}

function RoleCheckbox({ id, label, checked, onChange }: {
  id: string;
  label: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
}) {
  return (
    <div className="flex items-center gap-2">
      <input id={id} type="checkbox" checked={checked} onChange={(event) => onChange(event.target.checked)} />
      <Label htmlFor={id}>{label}</Label>
    </div>
  );
}

function FilterPanel() {
  const from = useArchiveStore((state) => state.filterDateFrom);
  const to = useArchiveStore((state) => state.filterDateTo);
  const showUser = useArchiveStore((state) => state.filterShowUserMessages);
  const showAssistant = useArchiveStore((state) => state.filterShowAssistantMessages);
  return (
    <div className="space-y-3 pt-3">
      <div className={caption}>Date Range</div>
      <div className="flex items-center gap-2">
        <Button
          variant="outline"
          size="icon"
          aria-label="Previous day"
          onClick={() => archiveActions.navigateWeek("previous")}
        >
          <ChevronLeft className="h-4 w-4" />
        </Button>
        <span className="flex-1 text-center text-sm">{dateRangeLabel(from, to)}</span>
        <Button
          variant="outline"
          size="icon"
          aria-label="Next day"
          disabled={isNextDisabled(to)}
          onClick={() => archiveActions.navigateWeek("next")}
        >
          <ChevronRight className="h-4 w-4" />
        </Button>
      </div>
      <div className={caption}>Message Types</div>
      <RoleCheckbox id="showUser" label="User Messages" checked={showUser} onChange={archiveActions.toggleUserMessages} />
      <RoleCheckbox
        id="showAssistant"
        label="Assistant Messages"
        checked={showAssistant}
        onChange={archiveActions.toggleAssistantMessages}
      />
      <Button variant="outline" className="w-full" onClick={archiveActions.resetFilters}>
        Reset Filters
      </Button>
    </div>
  );
}

function Filters() {
  const [open, setOpen] = useState(false);
  return (
    <div>
      <Button variant="outline" className="w-full" onClick={() => setOpen(!open)}>
        <SlidersHorizontal className="h-4 w-4" />
        <span className="flex-1 text-left">Filters</span>
        {open ? <ChevronDown className="h-4 w-4" /> : <ChevronRight className="h-4 w-4" />}
      </Button>
      <Collapse open={open} className="overflow-hidden">
        <FilterPanel />
      </Collapse>
    </div>
  );
}

function SearchResults({ query }: { query: string }) {
  const chats = archiveSelectors.useChats();
  const threads = archiveSelectors.useThreadsWithMessages();
  const activeChatId = useArchiveStore((state) => state.activeChatId);
  const needle = query.toLowerCase();
  const matchingChats = chats.filter((chat) => chat.name.toLowerCase().includes(needle));
  const messageCount = threads.reduce((count, entry) => count + entry.messages.length, 0);
  return (
    <div className="space-y-2">
      <div className={caption}>Search Results</div>
      {matchingChats.length === 0 && threads.length === 0 ? (
        <div className="text-sm text-muted-foreground">No matching results found</div>
      ) : (
        <>
          {matchingChats.length > 0 && (
            <div>
              <div className="mb-1 text-sm font-medium">Matching Chats:</div>
              <ChatList
                chats={matchingChats}
                activeChatId={activeChatId}
                onSelectChat={archiveActions.setActiveChatId}
                menuItems={archiveChatMenuItems}
              />
            </div>
          )}
          {threads.length > 0 && (
            <div>
              <div className="mb-1 text-sm font-medium">Matching Messages:</div>
              <div className="text-sm text-muted-foreground">
                Found {messageCount} messages in {threads.length} threads
              </div>
            </div>
          )}
        </>
      )}
    </div>
  );
}

function ProjectTree() {
  const projects = archiveSelectors.useProjects();
  return (
    <div className="space-y-1">
      <div className={caption}>Projects</div>
      {projects.length === 0 ? (
        <div className="text-sm text-muted-foreground">No projects available</div>
      ) : (
        <>
          <div
            {...rowButton(() => archiveActions.setActiveChatId(null))}
            className={cn("flex cursor-pointer items-center gap-2 rounded-md px-2 py-2 hover:bg-black/5 dark:hover:bg-white/5", rowFocus)}
          >
            <ProjectAvatar name="All Projects" />
            <span className="font-medium">All Projects</span>
          </div>
          {projects.map((project) => (
            <ArchiveProjectRow key={project.id} project={project} onSelectChat={archiveActions.setActiveChatId} />
          ))}
        </>
      )}
    </div>
  );
}

export function ArchiveSidebar() {
  const navigate = useNavigate();
  const query = useArchiveStore((state) => state.filterQuery);
  const close = () => {
    archiveActions.closeArchive();
    navigate("/");
  };
  return (
    <aside className="glass h-full w-72 overflow-y-auto">
      <div className="sticky top-0 z-10 border-b p-4 backdrop-blur">
        <Button variant="ghost" className="w-full" onClick={close}>
          <ArrowLeft className="h-4 w-4" />
          Close Archive
        </Button>
      </div>
      <div className="space-y-4 p-4">
        <SearchBox />
        <Filters />
        {query !== "" ? <SearchResults query={query} /> : <ProjectTree />}
      </div>
    </aside>
  );
}
