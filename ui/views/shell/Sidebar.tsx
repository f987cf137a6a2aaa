import { ChevronDown, ChevronRight, Copy, Pencil, PlusCircle, Settings, Star, StarOff, Trash2 } from "lucide-react";
import { AnimatePresence, motion } from "motion/react";
import { useState, type MouseEvent, type ReactNode } from "react";
import { useNavigate } from "react-router-dom";
import { toast } from "sonner";
import logo from "../../assets/logo.png";
import { appActions, useAppStore } from "../../data/appStore";
import { dataActions } from "../../data/dataActions";
import { dataSelectors } from "../../data/dataStore";
import { defaultSystemMessage } from "../../data/defaults";
import { logger } from "../../data/logger";
import type { Chat, Project } from "../../data/records";
import { uiActions } from "../../data/uiStore";
import { ChatAvatar, ProjectAvatar } from "../kit/Avatars";
import { Button } from "../kit/Button";
import { cn } from "../kit/cn";
import { ContextMenu, ContextMenuContent, ContextMenuItem, ContextMenuTrigger } from "../kit/ContextMenu";
import { deleteWithUndo } from "../kit/undoToast";

// Menu items and buttons inside a row must not toggle the row beneath them.
function stopping(action: () => void) {
  return (event: MouseEvent | Event) => {
    event.stopPropagation();
    action();
  };
}

function errorMessage(error: unknown): string | null {
  return error instanceof Error ? error.message : null;
}

async function createProject() {
  try {
    await dataActions.createProject("New Project");
  } catch (error) {
    logger.error("Failed to create project:", error);
    window.alert("Failed to create project: " + JSON.stringify(error));
  }
}

function SidebarHeader() {
  return (
    <div className="flex items-center gap-3">
      <img
        src={logo}
        alt="Vemora Chat Logo"
        className="h-12 w-12 cursor-pointer"
        onClick={() => uiActions.setLogsModalOpen(true)}
      />
      <div className="flex-1">
        <div className="text-xl font-bold">Vemora Chat</div>
        <div className="text-xs text-gray-500">Version 1.0.0</div>
      </div>
      <Button variant="ghost" size="icon" aria-label="Settings" onClick={() => uiActions.setSettingsModalOpen(true)}>
        <Settings className="h-5 w-5" />
      </Button>
    </div>
  );
}

function MenuItem({ icon, children, onSelect, destructive }: {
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

const iconClass = "h-4 w-4";

function ChatRow({ chat, active, onSelectChat }: { chat: Chat; active: boolean; onSelectChat: (id: string) => void }) {
  const star = async () => {
    try {
      await dataActions.updateChat(chat.id, chat.name, !chat.star);
    } catch (error) {
      logger.error("Error starring chat:", error);
      toast.error("Failed to update chat");
    }
  };
  const clone = async () => {
    try {
      const copyId = await dataActions.cloneChat(chat.id);
      appActions.setActiveChat(copyId);
      toast.success("Chat cloned successfully");
    } catch (error) {
      logger.error("Error cloning chat:", error);
      toast.error("Failed to clone chat");
    }
  };
  const remove = async () => {
    try {
      await deleteWithUndo(
        () => dataActions.deleteChat(chat.id),
        () => dataActions.undoDeleteChat(chat.id),
        "Chat has been deleted",
      );
    } catch (error) {
      logger.error("Error deleting chat:", error);
      toast.error(errorMessage(error) ?? "Failed to delete chat");
    }
  };
  return (
    <ContextMenu>
      <ContextMenuTrigger asChild>
        <div
          role="button"
          data-chat-id={chat.id}
          onClick={() => onSelectChat(chat.id)}
          className={cn(
            "flex cursor-pointer items-center gap-2 rounded-md px-2 py-1.5",
            active ? "bg-slate-500/20" : "hover:bg-black/5 dark:hover:bg-white/5",
          )}
        >
          <ChatAvatar name={chat.name} />
          <span className={cn("flex-1 truncate text-sm", active && "font-bold")}>{chat.name}</span>
          {chat.star && (
            <span title="Starred Chat">
              <Star className="h-3 w-3 fill-yellow-400 text-yellow-400" />
            </span>
          )}
        </div>
      </ContextMenuTrigger>
      <ContextMenuContent className="w-48">
        <MenuItem icon={chat.star ? <StarOff className={iconClass} /> : <Star className={iconClass} />} onSelect={star}>
          {chat.star ? "Unstar" : "Star"}
        </MenuItem>
        <MenuItem icon={<Pencil className={iconClass} />} onSelect={() => uiActions.setEditChatModal(true, chat.id)}>
          Rename Chat
        </MenuItem>
        <MenuItem icon={<Copy className={iconClass} />} onSelect={clone}>
          Clone
        </MenuItem>
        <MenuItem icon={<Trash2 className={iconClass} />} onSelect={remove} destructive>
          Delete
        </MenuItem>
      </ContextMenuContent>
    </ContextMenu>
  );
}

function ProjectRow({ project, onSelectChat, onNewChat }: {
  project: Project;
  onSelectChat: (id: string) => void;
  onNewChat: (projectId: string) => void;
}) {
  const chats = dataSelectors.getVisibleChatsByProjectId(project.id);
  const activeChatId = useAppStore((state) => state.activeChatId);
  // Decided once, when the row first shows; afterwards only clicks change it.
  const [expanded, setExpanded] = useState(() => chats.some((chat) => chat.id === activeChatId));

  const remove = async () => {
    try {
      await deleteWithUndo(
        () => dataActions.deleteProject(project.id),
        () => dataActions.undoDeleteProject(project.id),
        "Project has been deleted",
      );
    } catch (error) {
      logger.error("Error deleting project:", error);
      window.alert(errorMessage(error) ?? "Failed to delete project");
    }
  };

  return (
    <div>
      <ContextMenu>
        <ContextMenuTrigger asChild>
          <div
            role="button"
            data-project-id={project.id}
            onClick={() => setExpanded(!expanded)}
            className="flex cursor-pointer items-center gap-2 rounded-md px-2 py-2 hover:bg-black/5 dark:hover:bg-white/5"
          >
            {expanded ? <ChevronDown className={iconClass} /> : <ChevronRight className={iconClass} />}
            <ProjectAvatar name={project.name} />
            <span className="flex-1 truncate font-medium">{project.name}</span>
            {project.star && (
              <span title="Starred Project">
                <Star className="h-4 w-4 fill-yellow-400 text-yellow-400" />
              </span>
            )}
          </div>
        </ContextMenuTrigger>
        <ContextMenuContent className="w-48">
          <MenuItem
            icon={project.star ? <StarOff className={iconClass} /> : <Star className={iconClass} />}
            onSelect={() => void dataActions.updateProject(project.id, project.name, !project.star).catch(() => {})}
          >
            {project.star ? "Unstar" : "Star"}
          </MenuItem>
          <MenuItem icon={<Pencil className={iconClass} />} onSelect={() => uiActions.setEditProjectModal(true, project.id)}>
            Rename
          </MenuItem>
          <MenuItem icon={<Trash2 className={iconClass} />} onSelect={remove} destructive>
            Delete
          </MenuItem>
        </ContextMenuContent>
      </ContextMenu>
      <AnimatePresence initial={false}>
        {expanded && (
          <motion.div
            initial={{ height: 0, opacity: 0 }}
            animate={{ height: "auto", opacity: 1 }}
            exit={{ height: 0, opacity: 0 }}
            transition={{ duration: 0.2 }}
            className="ml-4 overflow-hidden"
          >
            {chats.map((chat) => (
              <ChatRow key={chat.id} chat={chat} active={chat.id === activeChatId} onSelectChat={onSelectChat} />
            ))}
            <Button variant="ghost" size="sm" className="w-full justify-start" onClick={stopping(() => onNewChat(project.id))}>
              <PlusCircle className={iconClass} />
              New Chat
            </Button>
          </motion.div>
        )}
      </AnimatePresence>
    </div>
  );
}

const gradientButton =
  "rounded-md px-3 py-2 text-sm font-medium text-white transition-transform duration-150 hover:scale-[1.02] active:scale-[0.98]";

export function Sidebar() {
  const projects = dataSelectors.getVisibleProjects();
  const navigate = useNavigate();
  const newChat = (projectId: string) =>
    void dataActions.createChat(projectId, "New Chat", defaultSystemMessage).catch(() => {});
  return (
    <aside className="glass flex h-full w-72 flex-col p-4">
      <div className="flex-1 space-y-4 overflow-y-auto">
        <SidebarHeader />
        <div className="flex items-center justify-between">
          <span className="text-xs uppercase tracking-wider text-gray-500">Projects</span>
          <button type="button" title="Add Project" className="text-xs hover:underline" onClick={() => void createProject()}>
            Add
          </button>
        </div>
        <div>
          {projects.map((project) => (
            <ProjectRow key={project.id} project={project} onSelectChat={appActions.setActiveChat} onNewChat={newChat} />
          ))}
        </div>
      </div>
      <div className="space-y-2 border-t border-black/5 pt-3 dark:border-white/5">
        <button
          type="button"
          className={cn(gradientButton, "w-full bg-linear-to-r from-indigo-500 to-purple-500")}
          onClick={() => void createProject()}
        >
          New Project
        </button>
        <div className="grid grid-cols-2 gap-2">
          <button
            type="button"
            className={cn(gradientButton, "bg-linear-to-r from-orange-500 to-amber-500")}
            onClick={() => uiActions.setMcpServersModalOpen(true)}
          >
            MCP
          </button>
          <button
            type="button"
            className={cn(gradientButton, "bg-linear-to-r from-gray-500 to-gray-600")}
            onClick={() => navigate("/archive")}
          >
            Archive
          </button>
        </div>
      </div>
    </aside>
  );
}
