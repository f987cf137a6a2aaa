import { Copy, Pencil, PlusCircle, Settings, Star, StarOff, Trash2 } from "lucide-react";
import { useState } from "react";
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
import { Button } from "../kit/Button";
import { cn } from "../kit/cn";
import { ChatList, deleteChatWithUndo, iconClass, MenuItem, ProjectRowFrame, stopping } from "./rows";

async function createProject() {
  try {
    await dataActions.createProject("New Project");
  } catch (error) {
    logger.error("Failed to create project:", error);
    window.alert("Failed to create project: " + JSON.stringify(error));
  }
}

async function createChat(projectId: string) {
  try {
    await dataActions.createChat(projectId, "New Chat", defaultSystemMessage);
  } catch (error) {
    logger.error("Error creating chat:", error);
    toast.error("Failed to create chat");
  }
}

function tellStarFailed(error: unknown) {
  logger.error("Error starring project:", error);
  toast.error("Failed to update project");
}

function SidebarHeader() {
  return (
    <div className="flex items-center gap-3">
      <button
        type="button"
        className="shrink-0 rounded-md focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
        onClick={() => uiActions.setLogsModalOpen(true)}
      >
        <img src={logo} alt="Vemora Chat Logo" className="h-12 w-12 cursor-pointer" />
      </button>
      <div className="min-w-0 flex-1">
        <div className="truncate whitespace-nowrap text-lg font-bold">Vemora Chat</div>
        <div className="text-xs text-muted-foreground">Version 1.0.0</div>
      </div>
      <Button variant="ghost" size="icon" aria-label="Settings" onClick={() => uiActions.setSettingsModalOpen(true)}>
        <Settings className="h-5 w-5" />
      </Button>
    </div>
  );
}

// The workspace's menu for one chat: star, rename, clone, delete.
function chatMenuItems(chat: Chat) {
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
  return (
    <>
      <MenuItem icon={chat.star ? <StarOff className={iconClass} /> : <Star className={iconClass} />} onSelect={star}>
        {chat.star ? "Unstar" : "Star"}
      </MenuItem>
      <MenuItem icon={<Pencil className={iconClass} />} onSelect={() => uiActions.setEditChatModal(true, chat.id)}>
        Rename Chat
      </MenuItem>
      <MenuItem icon={<Copy className={iconClass} />} onSelect={clone}>
        Clone
      </MenuItem>
      <MenuItem icon={<Trash2 className={iconClass} />} onSelect={() => void deleteChatWithUndo(chat.id, toast.error)} destructive>
        Delete
      </MenuItem>
    </>
  );
}

function ProjectRow({ project, onSelectChat, onNewChat }: {
  project: Project;
  onSelectChat: (id: string) => void;
  onNewChat: (projectId: string) => void;
}) {
  const chats = dataSelectors.useVisibleChatsByProjectId(project.id);
  const activeChatId = useAppStore((state) => state.activeChatId);
  // Decided once, when the row first shows; afterwards only clicks change it.
  const [expanded, setExpanded] = useState(() => chats.some((chat) => chat.id === activeChatId));

  return (
    <ProjectRowFrame
      project={project}
      expanded={expanded}
      onToggle={() => setExpanded(!expanded)}
      onStarFailed={tellStarFailed}
    >
      <ChatList chats={chats} activeChatId={activeChatId} onSelectChat={onSelectChat} menuItems={chatMenuItems} />
      <Button variant="ghost" size="sm" className="w-full justify-start" onClick={stopping(() => onNewChat(project.id))}>
        <PlusCircle className={iconClass} />
        New Chat
      </Button>
    </ProjectRowFrame>
  );
}

const gradientButton =
  "rounded-md px-3 py-2 text-sm font-medium text-white transition-transform duration-150 hover:scale-[1.02] active:scale-[0.98]";

export function Sidebar() {
  const projects = dataSelectors.useVisibleProjects();
  const navigate = useNavigate();
  return (
    <aside className="glass flex h-full w-72 flex-col p-4">
      <div className="sidebar-list flex-1 space-y-4 overflow-y-auto">
        <SidebarHeader />
        <div className="flex items-center justify-between">
          <span className="text-xs uppercase tracking-wider text-muted-foreground">Projects</span>
          <button type="button" title="Add Project" className="text-xs hover:underline" onClick={() => void createProject()}>
            Add
          </button>
        </div>
        <div>
          {projects.map((project) => (
            <ProjectRow
              key={project.id}
              project={project}
              onSelectChat={appActions.setActiveChat}
              onNewChat={(projectId) => void createChat(projectId)}
            />
          ))}
        </div>
      </div>
      <div className="space-y-2 border-t border-black/5 pt-3 dark:border-white/5">
        <button
          type="button"
          className={cn(gradientButton, "w-full bg-linear-to-r from-indigo-600 to-purple-600")}
          onClick={() => void createProject()}
        >
          New Project
        </button>
        <div className="grid grid-cols-2 gap-2">
          <button
            type="button"
            className={cn(gradientButton, "bg-linear-to-r from-orange-700 to-amber-700")}
            onClick={() => uiActions.setMcpServersModalOpen(true)}
          >
            MCP
          </button>
          <button
            type="button"
            className={cn(gradientButton, "bg-linear-to-r from-gray-600 to-gray-700")}
            onClick={() => navigate("/archive")}
          >
            Archive
          </button>
        </div>
      </div>
    </aside>
  );
}
