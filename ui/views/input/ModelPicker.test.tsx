import "../../test/host";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { Toaster } from "sonner";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { useAppStore } from "../../data/appStore";
import { useModelsStore } from "../../data/modelsStore";
import { freshWorkspace } from "../../test/fixtures";
import { contextThousands, ModelPickerDialog } from "./ModelPicker";

beforeEach(() => {
  freshWorkspace();
  vi.stubGlobal("fetch", () => Promise.reject(new TypeError("offline")));
});
afterEach(cleanup);

describe("context figure", () => {
  test.each([
    [128000, 128],
    [1048576, 1049],
    [200000, 200],
    [1500, 2],
  ])("%i tokens show as %ik", (window, thousands) => {
    expect(contextThousands(window)).toBe(thousands);
  });
});

describe("picking a model", () => {
  function openPicker(onClose = vi.fn()) {
    render(
      <>
        <ModelPickerDialog isOpen onClose={onClose} />
        <Toaster />
      </>,
    );
    return onClose;
  }

  const firstModelOf = (provider: string) => Object.keys(useModelsStore.getState().models.providers[provider].models)[0];

  test("a provider without a key is refused and the selection stays", async () => {
    useAppStore.setState({ selectedProvider: "gemini", selectedModel: "gemini-2.0-flash-lite", apiKeys: {} });
    const onClose = openPicker();
    fireEvent.click(screen.getByText(firstModelOf("openai")));
    expect(await screen.findByText("Please set your openai API key in settings")).toBeTruthy();
    expect(onClose).not.toHaveBeenCalled();
    expect(useAppStore.getState().selectedProvider).toBe("gemini");
  });

  test("a provider with a key is selected and the dialog closes", () => {
    useAppStore.setState({ apiKeys: { anthropic: "sk-ant-test" } });
    const onClose = openPicker();
    const model = firstModelOf("anthropic");
    fireEvent.click(screen.getByText(model));
    expect(onClose).toHaveBeenCalled();
    expect(useAppStore.getState()).toMatchObject({ selectedProvider: "anthropic", selectedModel: model });
  });

  test("every provider of the catalogue gets a section, in catalogue order", () => {
    openPicker();
    const headings = screen.getAllByRole("heading", { level: 3 }).map((h) => h.textContent);
    const providers = Object.keys(useModelsStore.getState().models.providers);
    expect(headings).toEqual(providers.map((p) => p.charAt(0).toUpperCase() + p.slice(1)));
  });
});
