// A workspace with archived rows of every kind, written the way the page and
// the host write them, at times relative to a fixed "now" (noon, 28 March
// 2025, local time), and the ids and texts the archive tests look for.
import { vi } from "vitest";
import { defaultProjectId } from "../../data/defaults";
import { initDatabase, loadAllData } from "../../data/startup";
import { hostSql } from "../../test/fixtures";
import { archiveActions } from "./archiveStore";

export const now = new Date(2025, 2, 28, 12, 0, 0);

// SQLite's datetime('now') form: UTC without a zone.
function stamp(daysAgo: number, hour: number, minute = 0): string {
  const local = new Date(now.getFullYear(), now.getMonth(), now.getDate() - daysAgo, hour, minute);
  return local.toISOString().slice(0, 19).replace("T", " ");
}

const id = (n: number) => `0195e900-0000-7000-8000-${String(n).padStart(12, "0")}`;

export const ids = {
  personal: defaultProjectId,
  recipes: id(1),
  clearedThread: id(2),
  travel: id(3),
  travelThread: id(3),
  eggQuestion: id(10),
  eggAnswer: id(11),
  trainQuestion: id(12),
  trainAnswer: id(13),
  oldNote: id(14),
  liveNote: id(15),
};

export const texts = {
  eggQuestion: "How long should I boil an egg?",
  eggAnswer: "About **nine** minutes.\n\n```python\nboil(egg, minutes=9)\n```",
  trainQuestion: "Book a train to Lyon",
  trainAnswer: "Booked the 9:00 train.",
  oldNote: "An old note I deleted",
  liveNote: "Still here",
};

function chat(chatId: string, name: string, deletedAt: string | null) {
  hostSql(
    "INSERT INTO chats (id, project_id, name, star, system_message, created_at, updated_at, deleted_at) VALUES ($1, $2, $3, 0, '', $4, $4, $5)",
    [chatId, defaultProjectId, name, stamp(10, 8), deletedAt],
  );
}

function thread(threadId: string, chatId: string, name: string, updatedDaysAgo: number, deletedAt: string | null) {
  hostSql(
    "INSERT INTO threads (id, chat_id, name, star, created_at, updated_at, deleted_at) VALUES ($1, $2, $3, 0, $4, $5, $6)",
    [threadId, chatId, name, stamp(10, 8), stamp(updatedDaysAgo, 8), deletedAt],
  );
}

function message(messageId: string, threadId: string, role: string, content: string, created: string, deletedAt: string | null = null) {
  hostSql(
    "INSERT INTO messages (id, thread_id, content, role, star, created_at, updated_at, deleted_at) VALUES ($1, $2, $3, $4, 0, $5, $5, $6)",
    [messageId, threadId, content, role, created, deletedAt],
  );
}

// Chats of the seeded project "VemoraChat": "Personal" (seeded, live) holds a
// message deleted on its own and a live one; "Recipes" (live) holds a cleared
// thread "Eggs"; "Travel Plans" is soft-deleted, its first thread live.
export async function archivedWorkspace(): Promise<void> {
  vi.useFakeTimers({ toFake: ["Date", "setTimeout", "clearTimeout"] });
  vi.setSystemTime(now);
  await initDatabase();
  const deleted = stamp(0, 11);
  hostSql("UPDATE threads SET updated_at = $1 WHERE id = $2", [stamp(2, 8), ids.personal]);
  chat(ids.recipes, "Recipes", null);
  thread(ids.clearedThread, ids.recipes, "Eggs", 0, deleted);
  chat(ids.travel, "Travel Plans", deleted);
  thread(ids.travelThread, ids.travel, "", 1, null);
  message(ids.eggQuestion, ids.clearedThread, "user", texts.eggQuestion, stamp(0, 10));
  message(ids.eggAnswer, ids.clearedThread, "assistant", texts.eggAnswer, stamp(0, 10, 1));
  message(ids.trainQuestion, ids.travelThread, "user", texts.trainQuestion, stamp(1, 0, 0));
  message(ids.trainAnswer, ids.travelThread, "assistant", texts.trainAnswer, stamp(3, 23, 59));
  message(ids.oldNote, ids.personal, "user", texts.oldNote, stamp(5, 9), deleted);
  message(ids.liveNote, ids.personal, "user", texts.liveNote, stamp(0, 9));
  // The workspace mirror was loaded before these rows existed; the chats the
  // project tree lists come from it.
  await loadAllData();
  archiveActions.closeArchive();
}
