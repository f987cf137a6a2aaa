// The page's start-up: load the database, seed a first project and chat into
// an empty one, mirror every live row, then refresh the catalogue, relaunch
// the tool servers and decide whether onboarding opens.
import { apiKeysLoaded, appActions, hasStoredApiKey, useAppStore } from "./appStore";
import { useDataStore } from "./dataStore";
import { withDb } from "./db";
import { defaultProjectId, defaultSystemMessage } from "./defaults";
import { logger } from "./logger";
import { useModelsStore } from "./modelsStore";
import { useUiStore } from "./uiStore";
import { sqlGetAllChatAttachments } from "./statements/chatAttachments";
import { sqlCreateChat, sqlGetAllChats } from "./statements/chats";
import { sqlGetAllDocsRepos } from "./statements/docsRepos";
import { sqlGetAllMessageAttachments } from "./statements/messageAttachments";
import { sqlGetAllMessages } from "./statements/messages";
import { sqlGetAllMessageTools } from "./statements/messageTools";
import { sqlGetAllProjectDirs } from "./statements/projectDirs";
import { sqlCountProjects, sqlCreateProject, sqlGetAllProjects } from "./statements/projects";
import { sqlGetAllThreads } from "./statements/threads";

function abortError(): Error {
  const error = new Error("Initialization aborted via signal");
  error.name = "AbortError";
  return error;
}

function isAbortError(error: unknown): boolean {
  return error instanceof Error && error.name === "AbortError";
}

// Seeds only a database that has never held a project: soft-deleted
// projects count, so an archived workspace stays empty.
export async function seedDefaultData(): Promise<void> {
  const count = await withDb((db) => sqlCountProjects(db));
  logger.debug("Projects count:", count);
  if (count > 0) return;
  await withDb((db) => sqlCreateProject(db, { id: defaultProjectId, name: "VemoraChat" }));
  await withDb((db) =>
    sqlCreateChat(db, {
      id: defaultProjectId,
      project_id: defaultProjectId,
      name: "Personal",
      system_message: defaultSystemMessage,
    }),
  );
}

export async function loadAllData(): Promise<void> {
  const projects = await withDb((db) => sqlGetAllProjects(db));
  const chats = await withDb((db) => sqlGetAllChats(db));
  const threads = await withDb((db) => sqlGetAllThreads(db));
  const messages = await withDb((db) => sqlGetAllMessages(db));
  const messageAttachments = await withDb((db) => sqlGetAllMessageAttachments(db));
  const chatAttachments = await withDb((db) => sqlGetAllChatAttachments(db));
  const messageTools = await withDb((db) => sqlGetAllMessageTools(db));
  const projectDirs = await withDb((db) => sqlGetAllProjectDirs(db));
  const docsRepos = await withDb((db) => sqlGetAllDocsRepos(db));
  const loaded = {
    projects,
    chats,
    threads,
    messages,
    projectDirs,
    messageAttachments,
    chatAttachments,
    messageTools,
    docsRepos,
  };
  logger.debugUnchanged("INITIALIZED DATA", loaded);

  // The saved chat is used as it is, loaded or not.
  let activeChatId = useAppStore.getState().activeChatId;
  logger.debug("Active chat id", activeChatId);
  const [firstChatId] = Object.keys(chats);
  if (!activeChatId && firstChatId !== undefined) {
    logger.debug("Setting active chat to first chat");
    activeChatId = firstChatId;
  }
  // Before the mirror is filled, so no thread is chosen here: the chat view
  // picks the chat's latest thread when it first shows it.
  if (activeChatId) appActions.setActiveChat(activeChatId);

  useDataStore.setState({ initialized: true, ...loaded });
}

// The load under way. Start-up may run twice at once (a development build
// mounts the page twice), and two runs would both seed an empty database.
let loadUnderWay: Promise<boolean> | null = null;

// True once the data is mirrored, false when the database could not be set up.
// A call while a load is under way waits for that load.
export async function initDatabase(signal?: AbortSignal): Promise<boolean> {
  if (useDataStore.getState().initialized) return true;
  if (signal?.aborted) throw abortError();
  loadUnderWay ??= loadDatabase().finally(() => {
    loadUnderWay = null;
  });
  return loadUnderWay;
}

async function loadDatabase(): Promise<boolean> {
  try {
    // Through withDb, so that a failed load is logged like any database failure.
    await withDb(async (db) => db);
    await seedDefaultData();
    await loadAllData();
    return true;
  } catch (error) {
    logger.error("Failed to initialize SQLite database:", error);
    return false;
  }
}

export async function initializeApp(signal: AbortSignal): Promise<void> {
  try {
    useUiStore.setState({ loading: true });
    const ok = await initDatabase(signal);
    if (signal.aborted) return;
    await apiKeysLoaded;
    const keyStored = hasStoredApiKey();
    void useModelsStore.getState().fetchModels(true);
    appActions.initMcpServers();
    useUiStore.setState({
      initialized: ok,
      loading: false,
      onboardingModalOpen: !keyStored,
      onboardingStep: keyStored ? "completed" : "welcome",
    });
  } catch (error) {
    if (isAbortError(error)) throw error;
    logger.error("Failed to initialize the app:", error);
    useUiStore.setState({ initialized: true, loading: false });
  }
}
