import "../../test/host";
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { MemoryRouter } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { dataActions } from "../../data/dataActions";
import { defaultProjectId } from "../../data/defaults";
import { logger } from "../../data/logger";
import { useLogStore } from "../../data/logStore";
import { initDatabase } from "../../data/startup";
import { uiActions, useUiStore } from "../../data/uiStore";
import { freshWorkspace } from "../../test/fixtures";
import { MainLayout } from "../shell/MainLayout";
import { LogsDialog } from "./LogsDialog";

beforeEach(async () => {
  freshWorkspace();
  vi.stubGlobal("fetch", () => Promise.reject(new TypeError("offline")));
  await initDatabase();
  useLogStore.getState().clearLogs();
});
afterEach(cleanup);

// Messages of the table's rows, top to bottom.
const shownMessages = () =>
  [...document.querySelectorAll("tbody tr")].map((row) => row.querySelectorAll("td")[2].textContent);
const footer = () => screen.getByText(/^Total:/).textContent;

function chooseLevel(value: string) {
  fireEvent.change(screen.getByLabelText("Filter:"), { target: { value } });
}
function typeSearch(text: string) {
  fireEvent.change(screen.getByPlaceholderText("Search logs..."), { target: { value: text } });
}

// A database statement, a plain debug line, a warning and an error, in this order.
async function writeMixedLog() {
  await dataActions.updateChat(defaultProjectId, "Renamed", false);
  logger.info("Most recent thread");
  logger.warn("Failed to parse JSON string:", "oops");
  logger.error("Error fetching AI models:", new Error("Failed to fetch: 500"));
}

describe("logs viewer", () => {
  test.each([
    {
      name: "all entries, newest first",
      level: "all",
      search: "",
      shown: [
        'Error fetching AI models: ["Error: Failed to fetch: 500"]',
        "Failed to parse JSON string: oops",
        "Most recent thread []",
        `sqlUpdateChatById [{"id":"${defaultProjectId}","name":"Renamed","star":false}]`,
      ],
    },
    {
      name: "Error lists warnings too",
      level: "error",
      search: "",
      shown: ['Error fetching AI models: ["Error: Failed to fetch: 500"]', "Failed to parse JSON string: oops"],
    },
    {
      name: "Debug",
      level: "debug",
      search: "",
      shown: ["Most recent thread []", `sqlUpdateChatById [{"id":"${defaultProjectId}","name":"Renamed","star":false}]`],
    },
    {
      name: "a search in capitals finds a mixed-case statement label",
      level: "all",
      search: "SQLUPDATECHAT",
      shown: [`sqlUpdateChatById [{"id":"${defaultProjectId}","name":"Renamed","star":false}]`],
    },
    { name: "level and search together", level: "error", search: "json", shown: ["Failed to parse JSON string: oops"] },
  ])("$name", async ({ level, search, shown }) => {
    await writeMixedLog();
    render(<LogsDialog />);
    chooseLevel(level);
    typeSearch(search);
    expect(shownMessages()).toEqual(shown);
    expect(footer()).toBe(`Total: ${shown.length} of 4 logs`);
    const levels = [...document.querySelectorAll("tbody tr")].map((row) => row.querySelectorAll("td")[1].textContent);
    expect(levels).toEqual(shown.map((message) => (/^(Error|Failed)/.test(message) ? "error" : "debug")));
  });

  test("a filter that matches nothing shows the empty text and still counts every entry", async () => {
    await writeMixedLog();
    render(<LogsDialog />);
    typeSearch("no such text");
    expect(screen.getByText("No logs to display")).toBeTruthy();
    expect(footer()).toBe("Total: 0 of 4 logs");
  });

  test("entries written while the viewer is open appear at the top", async () => {
    render(<LogsDialog />);
    logger.debug("first");
    await act(async () => {
      await dataActions.updateChat(defaultProjectId, "Later", true);
    });
    expect(shownMessages()).toEqual([
      `sqlUpdateChatById [{"id":"${defaultProjectId}","name":"Later","star":true}]`,
      "first []",
    ]);
    expect(footer()).toBe("Total: 2 of 2 logs");
  });

  test("the time column shows hours, minutes and seconds of the day in 24-hour form", () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date(2025, 2, 28, 21, 5, 9));
    logger.debug("late");
    vi.useRealTimers();
    render(<LogsDialog />);
    expect(document.querySelector("tbody td")?.textContent).toBe("21:05:09");
  });

  test("Disable Logs empties the table and keeps it empty until logging is enabled again", async () => {
    await writeMixedLog();
    render(<LogsDialog />);
    fireEvent.click(screen.getByText("Disable Logs"));
    expect(screen.getByText("No logs to display")).toBeTruthy();
    await act(async () => {
      await dataActions.updateChat(defaultProjectId, "Quiet", false);
    });
    expect(screen.getByText("No logs to display")).toBeTruthy();
    expect(footer()).toBe("Total: 0 of 0 logs");
    fireEvent.click(screen.getByText("Enable Logs"));
    act(() => logger.debug("back on"));
    expect(shownMessages()).toEqual(["back on []"]);
    expect(screen.getByText("Disable Logs")).toBeTruthy();
  });

  test("Clear Logs empties the table and leaves logging on: the next statement is the only entry", async () => {
    await writeMixedLog();
    render(<LogsDialog />);
    fireEvent.click(screen.getByText("Clear Logs"));
    expect(screen.getByText("No logs to display")).toBeTruthy();
    expect(screen.getByText("Disable Logs")).toBeTruthy();
    await act(async () => {
      await dataActions.updateChat(defaultProjectId, "Next", false);
    });
    expect(shownMessages()).toEqual([`sqlUpdateChatById [{"id":"${defaultProjectId}","name":"Next","star":false}]`]);
  });

  test("the logo opens the viewer, Escape closes it, and reopening starts with no filter or search", async () => {
    render(
      <MemoryRouter>
        <MainLayout />
      </MemoryRouter>,
    );
    logger.warn("warned");
    act(() => logger.debug("noted"));
    fireEvent.click(screen.getByAltText("Vemora Chat Logo"));
    const dialog = await screen.findByRole("dialog");
    expect(within(dialog).getByText("Application Logs")).toBeTruthy();
    chooseLevel("error");
    typeSearch("warn");
    expect(shownMessages()).toEqual(["warned"]);

    fireEvent.keyDown(dialog, { key: "Escape" });
    expect(useUiStore.getState().logsModalOpen).toBe(false);
    act(() => uiActions.setLogsModalOpen(true));
    expect((screen.getByLabelText("Filter:") as HTMLSelectElement).value).toBe("all");
    expect((screen.getByPlaceholderText("Search logs...") as HTMLInputElement).value).toBe("");
    expect(shownMessages().slice(0, 2)).toEqual(["noted []", "warned"]);
  });

  describe("a long session's log", () => {
    // The page's browser says when the end of the rows comes near the view;
    // here the test does.
    class EndNearView {
      static current: EndNearView | null = null;
      target: Element | null = null;
      constructor(readonly callback: IntersectionObserverCallback) {}
      observe(element: Element) {
        this.target = element;
        EndNearView.current = this;
      }
      unobserve() {}
      disconnect() {
        if (EndNearView.current === this) EndNearView.current = null;
      }
      takeRecords() {
        return [];
      }
      static reach() {
        const observer = EndNearView.current;
        if (!observer?.target) throw new Error("the end of the rows is not watched");
        const entry = { target: observer.target, isIntersecting: true } as IntersectionObserverEntry;
        act(() => observer.callback([entry], observer as unknown as IntersectionObserver));
      }
    }
    const total = 100_000;
    let written = 0;
    beforeEach(() => {
      vi.stubGlobal("IntersectionObserver", EndNearView);
      written = 0;
      for (let i = 0; i < total; i++) {
        useLogStore.getState().addLog("debug", { write: () => (written++, `entry ${i}`) });
      }
    });
    afterEach(() => vi.unstubAllGlobals());

    test("opens with its newest rows, writing only their texts, and brings older ones as the list is scrolled", () => {
      render(<LogsDialog />);
      const first = shownMessages();
      expect(first[0]).toBe(`entry ${total - 1}`);
      expect(first.length).toBeLessThan(1_000);
      expect(written).toBe(first.length);
      expect(footer()).toBe(`Total: ${total} of ${total} logs`);

      EndNearView.reach();
      const more = shownMessages();
      expect(more.length).toBeGreaterThan(first.length);
      expect(more).toEqual(Array.from({ length: more.length }, (_, i) => `entry ${total - 1 - i}`));
    });

    test("a search finds the oldest entry and the footer counts it", () => {
      render(<LogsDialog />);
      typeSearch("ENTRY 0");
      expect(shownMessages()).toEqual(["entry 0"]);
      expect(footer()).toBe(`Total: 1 of ${total} logs`);
    });
  });
});
