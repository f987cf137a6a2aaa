// Projects: creation with a first chat, renaming and starring, and soft
// deletion with its undo. Deleting a project leaves its chats live and the
// active chat where it is.
import { appActions } from "./appStore";
import { chatActions } from "./chatActions";
import { withDb } from "./db";
import { defaultSystemMessage } from "./defaults";
import { softDeleteUnlessLast } from "./deleteUnlessLast";
import { newId } from "./ids";
import { withEntry, withRow, writeThenMirror } from "./mirror";
import {
  sqlCreateProject,
  sqlDeleteProjectById,
  sqlGetProjectById,
  sqlUndoDeleteProjectById,
  sqlUpdateProjectById,
} from "./statements/projects";

export const projectActions = {
  // The project enters the mirror once its first chat is the active one.
  async createProject(name: string): Promise<string> {
    const id = newId();
    await writeThenMirror(
      async () => {
        await withDb((db) => sqlCreateProject(db, { id, name }));
        const project = await withDb((db) => sqlGetProjectById(db, { id }));
        appActions.setActiveChat(await chatActions.createChat(id, "Untitled", defaultSystemMessage));
        return project;
      },
      (current, project) => withRow(current, "projects", project),
    );
    return id;
  },

  updateProject: (id: string, name: string, star: boolean): Promise<void> =>
    writeThenMirror(
      () => withDb((db) => sqlUpdateProjectById(db, { id, name, star })),
      (current) => withEntry(current, "projects", id, { name, star }),
    ),

  async deleteProject(id: string): Promise<void> {
    await softDeleteUnlessLast("projects", id, "Cannot delete the last project", () =>
      withDb((db) => sqlDeleteProjectById(db, { id })),
    );
  },

  undoDeleteProject: (id: string): Promise<void> =>
    writeThenMirror(
      () => withDb((db) => sqlUndoDeleteProjectById(db, { id })),
      (current) => withEntry(current, "projects", id, { deleted_at: null }),
    ),
};
