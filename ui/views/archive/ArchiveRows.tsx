// The archive sidebar's project tree. The rows act on the workspace data and
// list the workspace's live chats; the star marker and menu label are those of
// the archive's copy of the project, as it was when the archive was entered.
import { Trash2 } from "lucide-react";
import { useState } from "react";
import { dataSelectors } from "../../data/dataStore";
import type { Chat, Project } from "../../data/records";
import { ChatList, deleteChatWithUndo, iconClass, MenuItem, ProjectRowFrame } from "../shell/rows";
import { useArchiveStore } from "./archiveStore";

// The page has no toast area, so a refused deletion is told in an alert box.
export function archiveChatMenuItems(chat: Chat) {
  return (
    <MenuItem
      icon={<Trash2 className={iconClass} />}
      onSelect={() => void deleteChatWithUndo(chat.id, (text) => window.alert(text))}
      destructive
    >
      Delete
    </MenuItem>
  );
}

// A failed star here stays in the log the data layer wrote: the page has no
// toast area and keeps showing the star as it was on entry.
function ignoreStarFailure() {}

export function ArchiveProjectRow({ project, onSelectChat }: {
  project: Project;
  onSelectChat: (id: string) => void;
}) {
  const chats = dataSelectors.useVisibleChatsByProjectId(project.id);
  const activeChatId = useArchiveStore((state) => state.activeChatId);
  // Decided once, when the row first shows; afterwards only clicks change it.
  const [expanded, setExpanded] = useState(() => chats.some((chat) => chat.id === activeChatId));
  return (
    <ProjectRowFrame
      project={project}
      expanded={expanded}
      onToggle={() => setExpanded(!expanded)}
      onStarFailed={ignoreStarFailure}
    >
      <ChatList chats={chats} activeChatId={activeChatId} onSelectChat={onSelectChat} menuItems={archiveChatMenuItems} />
    </ProjectRowFrame>
  );
}
