// @vitest-environment node
import { describe, expect, test, vi } from "vitest";
import { geminiChunk, geminiStream, type ScriptedReply } from "../../../e2e/provider_server";
import { GeminiProvider } from "./gemini";
import { assistant, logTexts, sendRequest, streamReply, summary, toolRow, useProviderServer, user } from "./testSupport";
import type { AIMessage } from "./types";

const KEY = "AIza-test-secret-9012";
const provider = () => new GeminiProvider(KEY, "gemini-default");
const ctx = useProviderServer();

describe("Gemini message mapping", () => {
  const row = toolRow;
  const call = (name: string, args: unknown) => ({ functionCall: { name, args } });
  const answer = (name: string, content: unknown) => ({ functionResponse: { name, response: { name, content } } });

  test.each<[string, AIMessage[], unknown[]]>([
    [
      "an empty reply without tool calls is left out",
      [user("Hi"), assistant(""), user("Again"), assistant("Sure")],
      [
        { role: "user", parts: [{ text: "Hi" }] },
        { role: "user", parts: [{ text: "Again" }] },
        { role: "model", parts: [{ text: "Sure" }] },
      ],
    ],
    [
      "tool rows become function calls and one message of function responses",
      [
        assistant("Looking", [
          row({ response_success: "found it" }),
          row({ tool_id: "json", response_success: '{"a":1}' }),
          row({ tool_id: "list", response_success: "[1,2]" }),
          row({ tool_id: "failed", response_error: "boom" }),
          row({ tool_id: "silent" }),
          row({ tool_id: "emptyok", response_success: "", response_error: "fallback" }),
        ]),
      ],
      [
        {
          role: "model",
          parts: [
            { text: "Looking" },
            call("lookup", { q: "x" }),
            call("json", { q: "x" }),
            call("list", { q: "x" }),
            call("failed", { q: "x" }),
            call("silent", { q: "x" }),
            call("emptyok", { q: "x" }),
          ],
        },
        {
          role: "user",
          parts: [
            answer("lookup", { result: "found it" }),
            answer("json", { a: 1 }),
            answer("list", [1, 2]),
            answer("failed", { result: "boom" }),
            answer("silent", { result: "[unexpected error]" }),
            answer("emptyok", { result: "fallback" }),
          ],
        },
      ],
    ],
    [
      "a call's thought signature goes back on its own part",
      [assistant("", [row({ response_success: "1", thoughtSignature: "sig-1" }), row({ tool_id: "unsigned", response_success: "2" })])],
      [
        { role: "model", parts: [{ ...call("lookup", { q: "x" }), thoughtSignature: "sig-1" }, call("unsigned", { q: "x" })] },
        { role: "user", parts: [answer("lookup", { result: "1" }), answer("unsigned", { result: "2" })] },
      ],
    ],
    [
      "stored arguments that read as nothing are sent under the member 0; an empty text sends no text part",
      [assistant("", [row({ tool_args: "", response_success: "1" }), row({ tool_args: "null", response_success: "2" })])],
      [
        { role: "model", parts: [call("lookup", { 0: "" }), call("lookup", { 0: "null" })] },
        { role: "user", parts: [answer("lookup", { result: "1" }), answer("lookup", { result: "2" })] },
      ],
    ],
  ])("%s", (_name, messages, expected) => {
    expect(provider().mapMessages(messages)).toEqual(expected);
  });
});

describe("Gemini request on the wire", () => {
  test.each<[string, string, object]>([
    ["no system text sends no system_instruction", "", {}],
    ["a system text of one blank is sent as it is", " ", { system_instruction: { parts: [{ text: " " }] } }],
  ])("%s; no tools still sends an empty declaration list", async (_name, systemMessage, extra) => {
    ctx.server.reply({ body: geminiStream([geminiChunk([{ text: "ok" }])]) });
    await streamReply(provider(), sendRequest({ modelConfig: { modelName: "gemini-2.0-flash", systemMessage, maxTokens: 8192 } }));
    const [request] = ctx.server.requests;
    expect(request.method).toBe("POST");
    expect(request.path).toBe(`/v1beta/models/gemini-2.0-flash:streamGenerateContent?alt=sse&key=${KEY}`);
    expect(request.headers["content-type"]).toBe("application/json");
    expect(request.json).toEqual({
      contents: [{ role: "user", parts: [{ text: "Hello" }] }],
      generationConfig: { maxOutputTokens: 8192 },
      tools: { functionDeclarations: [] },
      ...extra,
    });
  });

  test("tool definitions are declared unchanged", async () => {
    ctx.server.reply({ body: geminiStream([geminiChunk([{ text: "ok" }])]) });
    const tools = [{ name: "lookup", description: "Looks up", parameters: { type: "object", $schema: "kept" } }];
    await streamReply(provider(), sendRequest({ tools }));
    expect(ctx.server.requests[0].json.tools).toEqual({ functionDeclarations: tools });
  });
});

describe("Gemini streamed replies", () => {
  const text = (value: string) => geminiChunk([{ text: value }]);
  // The service marks the last chunk of a reply with its finish reason.
  const last = (value: string) => geminiChunk([{ text: value }], "STOP");
  const lookup = (args?: unknown) => ({ functionCall: { name: "lookup", ...(args === undefined ? {} : { args }) } });

  test.each<[string, ScriptedReply, ReturnType<typeof summary>]>([
    [
      "CRLF endings in 2-byte pieces, split inside UTF-8 characters",
      { body: geminiStream([text("Grüße "), last("✓ done")], "\r\n\r\n"), pieceBytes: 2 },
      { text: "Grüße ✓ done", toolCalls: [], ending: { stopReason: undefined } },
    ],
    ["LF endings", { body: geminiStream([text("a"), last("b")], "\n\n") }, { text: "ab", toolCalls: [], ending: { stopReason: undefined } }],
    ["CR endings", { body: geminiStream([text("a"), last("b")], "\r\r") }, { text: "ab", toolCalls: [], ending: { stopReason: undefined } }],
    [
      "two function calls in one chunk give two events, a call without args an empty object",
      { body: geminiStream([geminiChunk([lookup({ q: 1 }), lookup()], "STOP")]) },
      {
        text: "",
        toolCalls: [[{ name: "lookup", arguments: { q: 1 } }], [{ name: "lookup", arguments: {} }]],
        ending: { stopReason: undefined },
      },
    ],
    [
      "a call's thought signature comes with the call",
      { body: geminiStream([geminiChunk([{ ...lookup({ q: 1 }), thoughtSignature: "c2ln" }, lookup({ q: 2 })], "STOP")]) },
      {
        text: "",
        toolCalls: [[{ name: "lookup", arguments: { q: 1 }, thoughtSignature: "c2ln" }], [{ name: "lookup", arguments: { q: 2 } }]],
        ending: { stopReason: undefined },
      },
    ],
    [
      '"[DONE]" ends the parsing; what follows is ignored',
      { body: `${geminiStream([text("kept")])}data: [DONE]\r\n\r\n${geminiStream([text(" lost")])}` },
      { text: "kept", toolCalls: [], ending: { stopReason: undefined } },
    ],
    [
      'an "event:" line is never matched, so it and all after it are ignored',
      { body: `${geminiStream([text("kept")])}event: message\ndata: ${JSON.stringify(text(" lost"))}\n\n${geminiStream([text(" lost")])}` },
      { text: "kept", toolCalls: [], ending: { stopReason: undefined } },
    ],
    [
      "a comment line stops the parsing too",
      { body: `${geminiStream([text("kept")])}: keep-alive\n\n${geminiStream([text(" lost")])}` },
      { text: "kept", toolCalls: [], ending: { stopReason: undefined } },
    ],
    [
      "a data line that is not JSON is skipped",
      { body: `${geminiStream([text("a")])}data: {broken\r\n\r\n${geminiStream([last("b")])}` },
      { text: "ab", toolCalls: [], ending: { stopReason: undefined } },
    ],
    [
      "chunks without candidates contribute nothing",
      { body: geminiStream([{ usageMetadata: { promptTokenCount: 3 } }, last("x")]) },
      { text: "x", toolCalls: [], ending: { stopReason: undefined } },
    ],
    [
      "the JSON one-shot reply",
      {
        body: JSON.stringify([geminiChunk([{ text: "one " }, lookup({ q: "z" })]), geminiChunk([{ text: "two" }])]),
        headers: { "content-type": "application/json; charset=UTF-8" },
      },
      { text: "one two", toolCalls: [[{ name: "lookup", arguments: { q: "z" } }]], ending: { stopReason: undefined } },
    ],
    [
      "an error status with a message",
      { status: 400, body: JSON.stringify({ error: { code: 400, message: "API key not valid.", status: "INVALID_ARGUMENT" } }) },
      { text: "", toolCalls: [], ending: { error: "Gemini API error: API key not valid." } },
    ],
    [
      "an error status whose body is a list",
      { status: 429, body: JSON.stringify([{ error: { code: 429, message: "Quota" } }]) },
      { text: "", toolCalls: [], ending: { error: "Gemini API error: Too Many Requests" } },
    ],
    [
      "an error status whose body is not JSON",
      { status: 502, body: "<html>Bad gateway</html>", headers: { "content-type": "text/html" } },
      { text: "", toolCalls: [], ending: { error: expect.stringMatching(/JSON/) } },
    ],
    [
      "a connection dropped mid-stream keeps the text received",
      { body: geminiStream([text("partial")]), cut: true },
      { text: "partial", toolCalls: [], ending: { error: "Gemini API error: Connection error." } },
    ],
    [
      "an error event after some text ends the reply as a failure",
      { body: geminiStream([text("partial"), { error: { code: 503, message: "The model is overloaded.", status: "UNAVAILABLE" } }, text(" lost")]) },
      { text: "partial", toolCalls: [], ending: { error: "Gemini API error: The model is overloaded." } },
    ],
    [
      "a last event ended by the end of the body is read",
      { body: `${geminiStream([text("a")])}data: ${JSON.stringify(last("b"))}` },
      { text: "ab", toolCalls: [], ending: { stopReason: undefined } },
    ],
    [
      "a last event ended by a single line end is read",
      { body: `${geminiStream([text("a")])}data: ${JSON.stringify(last("b"))}\r\n`, pieceBytes: 3 },
      { text: "ab", toolCalls: [], ending: { stopReason: undefined } },
    ],
    [
      "an unfinished last event that is not JSON is logged and skipped, and the reply was cut short",
      { body: `${geminiStream([text("a")])}data: {"candidates":[` },
      { text: "a", toolCalls: [], ending: { error: "Gemini API error: Connection error." } },
    ],
    [
      // What the web view reads when the connection closes between two pieces
      // of a chunked answer: a body that simply ends.
      "a body that ends before a chunk with a finish reason was cut short",
      { body: geminiStream([text("So far")]) },
      { text: "So far", toolCalls: [], ending: { error: "Gemini API error: Connection error." } },
    ],
    [
      "a refused prompt fails with its block reason",
      { body: geminiStream([{ promptFeedback: { blockReason: "SAFETY" }, usageMetadata: { promptTokenCount: 3 } }]) },
      { text: "", toolCalls: [], ending: { error: 'Gemini refused the prompt: block reason "SAFETY"' } },
    ],
    [
      "a reply blocked after some text keeps the text and fails with the finish reason",
      { body: geminiStream([text("Half"), { candidates: [{ finishReason: "SAFETY", index: 0 }] }]) },
      { text: "Half", toolCalls: [], ending: { error: 'Gemini refused the reply: finish reason "SAFETY"' } },
    ],
    [
      "a one-shot reply that was blocked fails too",
      { body: JSON.stringify([geminiChunk([{ text: "Half" }], "RECITATION")]), headers: { "content-type": "application/json" } },
      { text: "Half", toolCalls: [], ending: { error: 'Gemini refused the reply: finish reason "RECITATION"' } },
    ],
    [
      "a JSON error document in place of the stream shows the service's message",
      { body: JSON.stringify({ error: { code: 429, message: "Resource has been exhausted.", status: "RESOURCE_EXHAUSTED" } }) },
      { text: "", toolCalls: [], ending: { error: "Gemini API error: Resource has been exhausted." } },
    ],
    [
      "a finish reason without content ends the reply",
      { body: geminiStream([text("Half"), { candidates: [{ finishReason: "MAX_TOKENS", index: 0 }] }]) },
      { text: "Half", toolCalls: [], ending: { stopReason: undefined } },
    ],
    [
      'a last event after "[DONE]" is not read',
      { body: `${geminiStream([text("kept")])}data: [DONE]\n\ndata: ${JSON.stringify(text(" lost"))}` },
      { text: "kept", toolCalls: [], ending: { stopReason: undefined } },
    ],
  ])("%s", async (_name, reply, expected) => {
    ctx.server.reply(reply);
    const reported = await streamReply(provider(), sendRequest());
    expect(summary(reported)).toEqual(expected);
    // Gemini sends no "error" event after a failure.
    expect(reported.filter((entry) => entry.via === "onEvent" && entry.type === "error")).toEqual([]);
    expect(reported.every((entry) => entry.via === "onError" || entry.responseId === "reply-1")).toBe(true);
  });

  test.each([
    ["SAFETY", true],
    ["RECITATION", true],
    ["LANGUAGE", true],
    ["BLOCKLIST", true],
    ["PROHIBITED_CONTENT", true],
    ["SPII", true],
    ["IMAGE_SAFETY", true],
    ["IMAGE_PROHIBITED_CONTENT", true],
    ["IMAGE_RECITATION", true],
    ["STOP", false],
    ["MAX_TOKENS", false],
    ["MALFORMED_FUNCTION_CALL", false],
    ["OTHER", false],
  ])("finish reason %s fails the reply: %s", async (finishReason, fails) => {
    ctx.server.reply({ body: geminiStream([geminiChunk([{ text: "Some" }], finishReason)]) });
    const { text: received, ending } = summary(await streamReply(provider(), sendRequest()));
    expect([received, ending]).toEqual(["Some", fails ? { error: `Gemini refused the reply: finish reason "${finishReason}"` } : { stopReason: undefined }]);
  });

  // JSON leaves both characters raw, and a reply's text may hold them.
  const separatedBody = (separator: string) => geminiStream([text(`line one${separator}line two`), last(" end")]);
  const separatorCuts = [
    { codePoint: "U+2028", separator: "\u2028" },
    { codePoint: "U+2029", separator: "\u2029" },
  ].flatMap((form) => [...Array(Buffer.byteLength(separatedBody(form.separator))).keys()].map((cutAt) => ({ ...form, cutAt })));
  test.each(separatorCuts)(
    "$codePoint in the first event, body cut at byte $cutAt",
    async ({ separator, cutAt }) => {
      const bytes = Buffer.from(separatedBody(separator));
      ctx.server.reply({ body: [bytes.subarray(0, cutAt), bytes.subarray(cutAt)], gapMs: 1 });
      const reported = await streamReply(provider(), sendRequest());
      expect(summary(reported)).toEqual({ text: `line one${separator}line two end`, toolCalls: [], ending: { stopReason: undefined } });
    },
  );

  test("a chunk of text, a call and text reports the call first, then the joined text", async () => {
    ctx.server.reply({ body: geminiStream([geminiChunk([{ text: "before " }, lookup({}), { text: "after" }], "STOP")]) });
    const reported = await streamReply(provider(), sendRequest());
    expect(reported.map((entry) => (entry.via === "onError" ? entry : [entry.type, "content" in entry ? entry.content : ""]))).toEqual([
      ["toolCall", ""],
      ["textChunk", "before after"],
      ["complete", ""],
    ]);
  });

  test("a parse failure is logged with its data", async () => {
    ctx.server.reply({ body: `data: {broken\n\n` });
    await streamReply(provider(), sendRequest());
    expect(logTexts()).toContainEqual(expect.stringMatching(/^Error parsing stream chunk: \{broken \[/));
  });

  test("an unreachable service fails without the key in any text", async () => {
    vi.stubGlobal("window", { __VEMORA_ENDPOINTS__: { geminiBaseUrl: "http://127.0.0.1:1" } });
    const reported = await streamReply(provider(), sendRequest());
    const accepted = await provider().validateApiKey(KEY);
    vi.stubGlobal("window", { __VEMORA_ENDPOINTS__: { geminiBaseUrl: ctx.server.baseUrl } });
    expect(summary(reported).ending).toEqual({ error: expect.any(String) });
    expect(accepted).toBe(false);
    expect(logTexts()).toContainEqual(expect.stringMatching(/^Error validating Gemini API key:/));
    expect([...logTexts(), ...reported.map((entry) => JSON.stringify(entry))].some((text) => text.includes(KEY))).toBe(false);
  });
});

describe("Gemini key check", () => {
  test.each([
    [200, true],
    [400, false],
  ])("status %i answers %s", async (status, accepted) => {
    ctx.server.reply({ status, body: JSON.stringify({ name: "models/gemini-default" }) });
    expect(await provider().validateApiKey("AIza-checked")).toBe(accepted);
    expect(ctx.server.requests[0].path).toBe("/v1beta/models/gemini-default?key=AIza-checked");
  });
});
