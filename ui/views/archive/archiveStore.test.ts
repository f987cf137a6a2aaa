import "../../test/host";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { freshWorkspace, hostSql } from "../../test/fixtures";
import { archivedWorkspace, ids, now } from "./archiveFixture";
import { archiveActions, threadsWithMessages, useArchiveStore } from "./archiveStore";
import { dateRangeLabel, isNextDisabled } from "./days";

beforeEach(async () => {
  freshWorkspace();
  await archivedWorkspace();
  await archiveActions.initializeArchive();
});
afterEach(() => vi.useRealTimers());

// Each shown thread with the ids of its messages, in order.
const shown = () =>
  threadsWithMessages(useArchiveStore.getState()).map(({ thread, messages }) => [
    thread.id,
    messages.map((message) => message.id),
  ]);

describe("archive filters", () => {
  test.each<{ name: string; steps: () => void; expected: [string, string[]][] }>([
    {
      name: "the initial window shows yesterday's and today's messages, newest-updated thread first",
      steps: () => {},
      expected: [
        [ids.clearedThread, [ids.eggQuestion, ids.eggAnswer]],
        [ids.travelThread, [ids.trainQuestion]],
      ],
    },
    {
      name: "a message just after midnight two days ago stays outside one step back",
      steps: () => archiveActions.navigateWeek("previous"),
      expected: [[ids.travelThread, [ids.trainQuestion]]],
    },
    {
      name: "two steps back reach the message written three days ago, a minute before midnight",
      steps: () => {
        archiveActions.navigateWeek("previous");
        archiveActions.navigateWeek("previous");
      },
      expected: [[ids.travelThread, [ids.trainAnswer]]],
    },
    {
      name: "a query searches every date, in any letter case, in every kind of archived message",
      steps: () => archiveActions.setFilterQuery("I DELETED"),
      expected: [[ids.personal, [ids.oldNote]]],
    },
    {
      name: "a query is not trimmed",
      steps: () => archiveActions.setFilterQuery(" lyon "),
      expected: [],
    },
    {
      name: "the roles filter",
      steps: () => {
        archiveActions.setFilterQuery("o");
        archiveActions.toggleAssistantMessages(false);
      },
      expected: [
        [ids.clearedThread, [ids.eggQuestion]],
        [ids.travelThread, [ids.trainQuestion]],
        [ids.personal, [ids.oldNote]],
      ],
    },
    {
      name: "neither role leaves nothing",
      steps: () => {
        archiveActions.toggleUserMessages(false);
        archiveActions.toggleAssistantMessages(false);
      },
      expected: [],
    },
    {
      name: "the chat filter keeps that chat's threads",
      steps: () => archiveActions.setActiveChatId(ids.recipes),
      expected: [[ids.clearedThread, [ids.eggQuestion, ids.eggAnswer]]],
    },
    {
      name: "Reset Filters brings back the window and both roles but keeps the chat filter",
      steps: () => {
        archiveActions.setActiveChatId(ids.travel);
        archiveActions.navigateWeek("previous");
        archiveActions.navigateWeek("previous");
        archiveActions.toggleUserMessages(false);
        archiveActions.setFilterQuery("booked");
        archiveActions.resetFilters();
      },
      expected: [[ids.travelThread, [ids.trainQuestion]]],
    },
  ])("$name", ({ steps, expected }) => {
    steps();
    expect(shown()).toEqual(expected);
  });

  test("a live message of a live thread and chat is not archived", () => {
    archiveActions.setFilterQuery("still here");
    expect(shown()).toEqual([]);
  });

  test("Close Archive empties the data and puts every filter back", () => {
    archiveActions.setActiveChatId(ids.recipes);
    archiveActions.setFilterQuery("egg");
    archiveActions.navigateWeek("previous");
    archiveActions.toggleUserMessages(false);
    archiveActions.closeArchive();
    expect(useArchiveStore.getState()).toEqual({
      messages: {},
      threads: {},
      chats: {},
      projects: {},
      activeChatId: null,
      filterQuery: "",
      filterDateFrom: "2025-03-27",
      filterDateTo: "2025-03-28",
      filterShowUserMessages: true,
      filterShowAssistantMessages: true,
    });
  });

  test("the snapshot keeps the loaded order and every chat and project, live or not", async () => {
    hostSql("UPDATE projects SET deleted_at = datetime('now')");
    await archiveActions.initializeArchive();
    const state = useArchiveStore.getState();
    expect(Object.keys(state.chats)).toEqual([ids.travel, ids.recipes, ids.personal]);
    // The soft-deleted threads first, then the live ones that hold archived messages.
    const [first, ...live] = Object.keys(state.threads);
    expect([first, live.sort()]).toEqual([ids.clearedThread, [ids.personal, ids.travelThread].sort()]);
    expect(Object.values(state.projects).map((project) => project.deleted_at !== null)).toEqual([true]);
  });
});

describe("date window", () => {
  test.each<{ name: string; steps: ("previous" | "next")[]; from: string; to: string; label: string; nextDisabled: boolean }>([
    { name: "initial", steps: [], from: "2025-03-27", to: "2025-03-28", label: "Mar 27 - Mar 28, 2025", nextDisabled: false },
    { name: "next once reaches tomorrow", steps: ["next"], from: "2025-03-28", to: "2025-03-29", label: "Mar 28 - Mar 29, 2025", nextDisabled: true },
    {
      name: "previous twice",
      steps: ["previous", "previous"],
      from: "2025-03-25",
      to: "2025-03-26",
      label: "Mar 25 - Mar 26, 2025",
      nextDisabled: false,
    },
    { name: "previous then next is the initial window", steps: ["previous", "next"], from: "2025-03-27", to: "2025-03-28", label: "Mar 27 - Mar 28, 2025", nextDisabled: false },
    {
      name: "across a month",
      steps: Array(27).fill("previous"),
      from: "2025-02-28",
      to: "2025-03-01",
      label: "Feb 28 - Mar 1, 2025",
      nextDisabled: false,
    },
  ])("$name", ({ steps, from, to, label, nextDisabled }) => {
    steps.forEach((step) => archiveActions.navigateWeek(step));
    const state = useArchiveStore.getState();
    expect([state.filterDateFrom, state.filterDateTo]).toEqual([from, to]);
    expect(dateRangeLabel(from, to)).toBe(label);
    expect(isNextDisabled(to)).toBe(nextDisabled);
  });

  test("the label names the year of the last day", () => {
    expect(dateRangeLabel("2024-12-31", "2025-01-01")).toBe("Dec 31 - Jan 1, 2025");
  });

  test("the window of a new year's day starts on the last day of the old year", () => {
    vi.setSystemTime(new Date(2026, 0, 1, 0, 0, 1));
    archiveActions.closeArchive();
    const state = useArchiveStore.getState();
    expect([state.filterDateFrom, state.filterDateTo]).toEqual(["2025-12-31", "2026-01-01"]);
    vi.setSystemTime(now);
  });
});
