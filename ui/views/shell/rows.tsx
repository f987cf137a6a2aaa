// The project and chat rows that the workspace sidebar and the archive sidebar
// share: the row itself, its context menu, and the project's chats below it.
import { ChevronDown, ChevronRight, Pencil, Star, StarOff, Trash2 } from "lucide-react";
import { Fragment, memo, useRef, useState, type KeyboardEvent, type MouseEvent, type ReactNode } from "react";
import { dataActions } from "../../data/dataActions";
import { logger } from "../../data/logger";
import type { Chat, Project } from "../../data/records";
import { uiActions } from "../../data/uiStore";
import { ChatAvatar, ProjectAvatar } from "../kit/Avatars";
import { cn } from "../kit/cn";
import { Collapse } from "../kit/Collapse";
import { ContextMenu, ContextMenuContent, ContextMenuItem, ContextMenuTrigger, openMenuFromKeyboard } from "../kit/ContextMenu";
import { deleteWithUndo } from "../kit/undoToast";
import { mountedRows, useRowWindow } from "../kit/windowedRows";

export const iconClass = "h-4 w-4";
// A yellow star whose outline stays visible on the light glass.
const starLook = "fill-yellow-400 text-amber-800 dark:text-yellow-400";

// Menu items and buttons inside a row must not toggle the row beneath them.
export function stopping(action: () => void) {
  return (event: MouseEvent | Event) => {
    event.stopPropagation();
    action();
  };
}

// A row is a focusable stop of the tab order that a click, Enter and Space
// activate, as a button would be; its class `rowFocus` shows the focus ring.
export const rowFocus = "outline-none focus-visible:ring-2 focus-visible:ring-ring";

export function rowButton(action: () => void) {
  return {
    role: "button",
    tabIndex: 0,
    onClick: action,
    onKeyDown: (event: KeyboardEvent) => {
      if (event.target !== event.currentTarget || (event.key !== "Enter" && event.key !== " ")) return;
      event.preventDefault();
      action();
    },
  } as const;
}

function errorMessage(error: unknown): string | null {
  return error instanceof Error ? error.message : null;
}

// A refusal ("Cannot delete the last chat") reaches the user through
// `showFailure`.
export async function deleteChatWithUndo(chatId: string, showFailure: (text: string) => void) {
  try {
    await deleteWithUndo(
      () => dataActions.deleteChat(chatId),
      () => dataActions.undoDeleteChat(chatId),
      "Chat has been deleted",
    );
  } catch (error) {
    logger.error("Error deleting chat:", error);
    showFailure(errorMessage(error) ?? "Failed to delete chat");
  }
}

export function MenuItem({ icon, children, onSelect, destructive }: {
  icon: ReactNode;
  children: ReactNode;
  onSelect: () => void;
  destructive?: boolean;
}) {
  return (
    <ContextMenuItem destructive={destructive} onClick={(event) => event.stopPropagation()} onSelect={stopping(onSelect)}>
      {icon}
      {children}
    </ContextMenuItem>
  );
}

// A refusal ("Cannot delete the last project") is shown in an alert box.
async function deleteProjectWithUndo(projectId: string) {
  try {
    await deleteWithUndo(
      () => dataActions.deleteProject(projectId),
      () => dataActions.undoDeleteProject(projectId),
      "Project has been deleted",
    );
  } catch (error) {
    logger.error("Error deleting project:", error);
    window.alert(errorMessage(error) ?? "Failed to delete project");
  }
}

// One chat: avatar, name (whole in its tooltip, as the row may cut it short)
// and star; a click selects it. Its menu is the one its list shares (ChatList).
function ChatRowView({ chat, active, onSelectChat }: {
  chat: Chat;
  active: boolean;
  onSelectChat: (id: string) => void;
}) {
  const button = rowButton(() => onSelectChat(chat.id));
  return (
    <div
      {...button}
      onKeyDown={(event) => {
        button.onKeyDown(event);
        openMenuFromKeyboard(event);
      }}
      aria-current={active ? "true" : undefined}
      data-chat-id={chat.id}
      className={cn(
        "flex h-9 cursor-pointer items-center gap-2 rounded-md px-2",
        rowFocus,
        active ? "bg-slate-500/20" : "hover:bg-black/5 dark:hover:bg-white/5",
      )}
    >
      <ChatAvatar name={chat.name} />
      <span className={cn("flex-1 truncate text-sm", active && "font-bold")} title={chat.name}>
        {chat.name}
      </span>
      {chat.star && (
        <span title="Starred Chat">
          <Star className={cn("h-3 w-3", starLook)} />
        </span>
      )}
    </div>
  );
}

// Choosing another chat changes two rows: only those render again, however
// many chats there are.
const ChatRow = memo(ChatRowView);

// The height of a chat row (h-9) at the default font size; the list measures
// the rows it mounts.
const CHAT_ROW_PIXELS = 36;

// A list of chat rows and the one context menu they share: a right click, the
// Menu key or Shift+F10 on a row opens it with `menuItems` of that row's
// chat. A menu of its own in every row would cost a long-time user's thousand
// chats far more memory and start-up time than the rows themselves. For the
// same reason only the rows near the part of the list in view are mounted,
// and the focused one; the space of the others is kept empty above and below.
export function ChatList({ chats, activeChatId, onSelectChat, menuItems }: {
  chats: Chat[];
  activeChatId: string | null;
  onSelectChat: (id: string) => void;
  menuItems: (chat: Chat) => ReactNode;
}) {
  const [menuChatId, setMenuChatId] = useState<string | null>(null);
  const [focusedChatId, setFocusedChatId] = useState<string | null>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const shown = useRowWindow(listRef, chats.length, CHAT_ROW_PIXELS);
  const focused = focusedChatId === null ? -1 : chats.findIndex((chat) => chat.id === focusedChatId);
  const rows = mountedRows(shown, focused, chats.length);
  const menuChat = menuChatId === null ? undefined : chats.find((chat) => chat.id === menuChatId);
  const chatIdAt = (target: EventTarget | null) =>
    target instanceof Element ? (target.closest("[data-chat-id]")?.getAttribute("data-chat-id") ?? null) : null;
  // The rows not mounted keep their space: before the first mounted one as
  // padding, between two apart as an empty block, after the last as padding.
  const space = (rowCount: number) => rowCount * shown.rowHeight;
  return (
    <ContextMenu>
      <ContextMenuTrigger asChild>
        <div
          ref={listRef}
          style={{
            paddingTop: space(rows.length ? rows[0] : 0),
            paddingBottom: space(rows.length ? chats.length - rows[rows.length - 1] - 1 : 0),
          }}
          onFocus={(event) => setFocusedChatId(chatIdAt(event.target))}
          onBlur={(event) => {
            if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setFocusedChatId(null);
          }}
          onContextMenu={(event) => {
            const chatId = chatIdAt(event.target);
            // Outside a row there is no chat to offer a menu for.
            if (chatId === null) return event.preventDefault();
            setMenuChatId(chatId);
          }}
        >
          {rows.map((row, i) => {
            const chat = chats[row];
            const gap = i > 0 ? row - rows[i - 1] - 1 : 0;
            return (
              <Fragment key={chat.id}>
                {gap > 0 && <div aria-hidden style={{ height: space(gap) }} />}
                <ChatRow chat={chat} active={chat.id === activeChatId} onSelectChat={onSelectChat} />
              </Fragment>
            );
          })}
        </div>
      </ContextMenuTrigger>
      <ContextMenuContent className="w-48">{menuChat && menuItems(menuChat)}</ContextMenuContent>
    </ContextMenu>
  );
}

// One project: a row (its name whole in its tooltip) that toggles `expanded`
// and opens the project menu (star, rename, delete, all on the workspace
// data), and below it, while expanded, the children. The star marker and the menu label follow `project`; a failed
// star goes to `onStarFailed`, after the data layer has logged it.
export function ProjectRowFrame({ project, expanded, onToggle, onStarFailed, children }: {
  project: Project;
  expanded: boolean;
  onToggle: () => void;
  onStarFailed: (error: unknown) => void;
  children: ReactNode;
}) {
  return (
    <div>
      <ContextMenu>
        <ContextMenuTrigger asChild>
          <div
            {...rowButton(onToggle)}
            aria-expanded={expanded}
            data-project-id={project.id}
            className={cn("flex cursor-pointer items-center gap-2 rounded-md px-2 py-2 hover:bg-black/5 dark:hover:bg-white/5", rowFocus)}
          >
            {expanded ? <ChevronDown className={iconClass} /> : <ChevronRight className={iconClass} />}
            <ProjectAvatar name={project.name} />
            <span className="flex-1 truncate font-medium" title={project.name}>
              {project.name}
            </span>
            {project.star && (
              <span title="Starred Project">
                <Star className={cn("h-4 w-4", starLook)} />
              </span>
            )}
          </div>
        </ContextMenuTrigger>
        <ContextMenuContent className="w-48">
          <MenuItem
            icon={project.star ? <StarOff className={iconClass} /> : <Star className={iconClass} />}
            onSelect={() => void dataActions.updateProject(project.id, project.name, !project.star).catch(onStarFailed)}
          >
            {project.star ? "Unstar" : "Star"}
          </MenuItem>
          <MenuItem icon={<Pencil className={iconClass} />} onSelect={() => uiActions.setEditProjectModal(true, project.id)}>
            Rename
          </MenuItem>
          <MenuItem icon={<Trash2 className={iconClass} />} onSelect={() => void deleteProjectWithUndo(project.id)} destructive>
            Delete
          </MenuItem>
        </ContextMenuContent>
      </ContextMenu>
      <Collapse open={expanded} className="ml-4 overflow-hidden">
        {children}
      </Collapse>
    </div>
  );
}
