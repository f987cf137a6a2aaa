// The host stand-in must be in place before the stores load their keys.
import "../test/host";
import { describe, expect, test } from "vitest";
import { dataActions } from "../data/dataActions";
import { useDataStore } from "../data/dataStore";
import { useLogStore } from "../data/logStore";
import type { DocsRepo } from "../data/records";
import { host } from "../test/host";
import { CHAT, toolRowsOf, useLoop } from "./loopSupport";
import type { ToolCallRequest } from "./providers/types";
import { executeToolCall, getAvailableTools, setToolServerManager, type ToolOutcome } from "./tools";

useLoop();

const repo = (id: string, url: string): DocsRepo => ({
  id,
  url,
  dir: null,
  status: "cloning",
  last_indexed_at: null,
  error_message: null,
  created_at: "2025-01-01 00:00:00",
});

const REPO_ID = "0195e826-98e2-7e9f-9056-1f0ae8fae4aa";
const SEARCH_TOOL = "search_docs_0195e826_98e2_7e9f_9056_1f0ae8fae4aa";

describe("getAvailableTools", () => {
  test("offers one search tool per repository in store order, then every server tool", () => {
    useDataStore.setState({
      docsRepos: {
        [REPO_ID]: repo(REPO_ID, "https://github.com/acme/widgets.git"),
        "0195e826-0000-7000-8000-000000000001": repo("0195e826-0000-7000-8000-000000000001", "https://gitlab.com/team/handbook"),
      },
    });
    const serverTools = [
      { name: "read_file", description: "Reads" },
      { name: "search_docs_not_a_repo", description: "" },
      { name: "read_file", description: "Reads again", parameters: { type: "object" } },
    ];
    setToolServerManager({ getAllTools: () => serverTools, invokeTool: async () => [null, "unused"] });
    const tools = getAvailableTools();
    expect(tools.map((tool) => tool.name)).toEqual([
      SEARCH_TOOL,
      "search_docs_0195e826_0000_7000_8000_000000000001",
      "read_file",
      "search_docs_not_a_repo",
      "read_file",
    ]);
    expect(tools[0]).toEqual({
      name: SEARCH_TOOL,
      description:
        "Search within latest and up to date documentation in https://github.com/acme/widgets.git repository. Use this tool only when you need to look up information from acme/widgets docs repository.",
      parameters: {
        type: "object",
        properties: {
          query: {
            type: "string",
            description:
              "search query for full-text search (not a semantic search). Use short keywords (1-3 words) to get results from the documentation.",
          },
        },
        required: ["query"],
      },
    });
    expect(tools[1].description).toContain("from team/handbook docs repository.");
    expect(tools.slice(2)).toEqual(serverTools);
  });
});

test("a repository's credentials are not sent to the model in its tool's description", () => {
  useDataStore.setState({ docsRepos: { [REPO_ID]: repo(REPO_ID, "https://ghp_t0ken@example.com/widgets") } });
  setToolServerManager({ getAllTools: () => [], invokeTool: async () => [null, "unused"] });
  const [tool] = getAvailableTools();
  expect(tool.description).toBe(
    "Search within latest and up to date documentation in https://***@example.com/widgets repository. Use this tool only when you need to look up information from ***@example.com/widgets docs repository.",
  );
});

describe("executeToolCall", () => {
  const hits = [{ path: "guide.md", title: "Guide", score: 1.5, content: "How to" }];
  // The host's search: rejects without a query, as the real command does.
  const serveSearch = (answer: unknown) =>
    host.overrides.set("search_repository_content", (args) => {
      if (!("query" in args)) throw new Error("command search_repository_content missing required key query");
      return answer;
    });
  const server = (answer: (call: { name: string }) => Promise<ToolOutcome>) =>
    setToolServerManager({ getAllTools: () => [], invokeTool: answer });

  test.each<[string, () => void, ToolCallRequest, [string | null, string | null]]>([
    ["a search with hits", () => serveSearch(hits), { id: "c", name: SEARCH_TOOL, arguments: { query: "guide" } }, [JSON.stringify(hits), null]],
    ["a search that finds nothing", () => serveSearch([]), { id: "c", name: SEARCH_TOOL, arguments: { query: "zzz" } }, ["[]", null]],
    [
      "a search without a query",
      () => serveSearch([]),
      { id: "c", name: SEARCH_TOOL, arguments: {} },
      [null, `Error while searching in ${REPO_ID} repository: command search_repository_content missing required key query`],
    ],
    [
      "a server tool whose name looks like a search tool goes to the search",
      () => serveSearch([]),
      { id: "c", name: "search_docs_not_a_repo", arguments: { query: "q" } },
      ["[]", null],
    ],
    ["a server tool's result", () => server(async () => ["42", null]), { id: "c", name: "calc", arguments: { a: 1 } }, ["42", null]],
    ["a server tool's empty result", () => server(async () => ["", null]), { id: "c", name: "calc", arguments: {} }, [null, "unknown error"]],
    ["a server tool's error", () => server(async ({ name }) => [null, `Tool ${name} not found`]), { name: "gone", arguments: {} }, [null, "Tool gone not found"]],
    [
      "a manager that throws",
      () =>
        server(async () => {
          throw new Error("channel closed");
        }),
      { id: "c", name: "calc", arguments: {} },
      [null, "channel closed"],
    ],
  ])("%s", async (_name, prepare, call, outcome) => {
    prepare();
    const message = await dataActions.createMessage(CHAT, "", "assistant");
    await executeToolCall(message!.id, call);
    const [row] = toolRowsOf(message!.id);
    expect([row.response_success, row.response_error]).toEqual(outcome);
    expect([row.call_id, row.tool_id, row.tool_args]).toEqual([call.id ?? null, call.name, JSON.stringify(call.arguments)]);
  });

  test("the search goes to the repository's id exactly", async () => {
    serveSearch([]);
    const message = await dataActions.createMessage(CHAT, "", "assistant");
    await executeToolCall(message!.id, { id: "c", name: SEARCH_TOOL, arguments: { query: "install" } });
    const searches = host.calls.filter((call) => call.cmd === "search_repository_content");
    expect(searches.map((call) => call.args)).toEqual([{ repoId: REPO_ID, query: "install" }]);
    expect(useLogStore.getState().logs.map((entry) => entry.message)).toContain(`Tool call ${SEARCH_TOOL} succeeded. []`);
  });

  test("a call that cannot be recorded is not run and fails", async () => {
    let invoked = false;
    server(async () => {
      invoked = true;
      return ["x", null];
    });
    await expect(executeToolCall("no-such-message", { id: "c", name: "calc", arguments: {} })).rejects.toBeDefined();
    expect(invoked).toBe(false);
  });
});
