// Every change of the chat data, one module per kind of row; each action
// writes first and then mirrors (see mirror.ts). Views and the engine call
// them through this one object.
//
//   await dataActions.updateChat(chat.id, "Renamed", chat.star);
import { chatActions } from "./chatActions";
import { withDb } from "./db";
import { addDocsRepo, deleteDocsRepo } from "./docsRepoActions";
import { fileActions } from "./fileActions";
import { messageActions } from "./messageActions";
import { projectActions } from "./projectActions";
import { threadActions } from "./threadActions";
import { toolCallActions } from "./toolCallActions";
import { sqlLoadArchivedData, type ArchivedData } from "./statements/archive";

export const dataActions = {
  ...projectActions,
  ...chatActions,
  ...threadActions,
  ...messageActions,
  ...toolCallActions,
  ...fileActions,
  addDocsRepo,
  deleteDocsRepo,

  // A read only: the archive keeps what it gives, the mirror is not touched.
  loadArchivedData: (): Promise<ArchivedData> => withDb((db) => sqlLoadArchivedData(db)),
};
