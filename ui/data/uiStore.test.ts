import "../test/host";
import { renderHook } from "@testing-library/react";
import { beforeEach, expect, test } from "vitest";
import { freshWorkspace } from "../test/fixtures";
import { appActions, useAppStore } from "./appStore";
import { useDataStore } from "./dataStore";
import { useIsSending, uiActions, useUiStore } from "./uiStore";

beforeEach(freshWorkspace);

test("the initial state is loading, nothing open, onboarding on welcome", () => {
  expect(useUiStore.getState()).toMatchObject({
    initialized: false,
    loading: true,
    onboardingModalOpen: false,
    onboardingStep: "welcome",
    activeThreadId: null,
    isSending: {},
  });
});

test("dialog actions set their flag and target together", () => {
  uiActions.setEditChatModal(true, "c1");
  expect(useUiStore.getState()).toMatchObject({ editChatModalOpen: true, editChatId: "c1" });
  uiActions.setEditChatModal(false);
  expect(useUiStore.getState()).toMatchObject({ editChatModalOpen: false, editChatId: null });
});

test("sending flags are per chat", () => {
  uiActions.setIsSending("a", true);
  uiActions.setIsSending("b", true);
  uiActions.setIsSending("a", false);
  expect(useUiStore.getState().isSending).toEqual({ a: false, b: true });
  expect(renderHook(() => useIsSending("b")).result.current).toBe(true);
  expect(renderHook(() => useIsSending("unknown")).result.current).toBe(false);
});

test("completeOnboarding closes the dialog, shows the first thread and picks a model for the stored key", () => {
  const thread = (id: string) => ({ id, chat_id: id, name: "", star: false, created_at: "", updated_at: "", deleted_at: null });
  useDataStore.setState({ threads: { t1: thread("t1"), t2: thread("t2") } });
  useAppStore.setState({ apiKeys: { gemini: "key" } });
  uiActions.setOnboardingModalOpen(true);
  appActions.completeOnboarding();
  expect(useUiStore.getState()).toMatchObject({
    onboardingModalOpen: false,
    onboardingStep: "completed",
    activeThreadId: "t1",
  });
  expect(useAppStore.getState()).toMatchObject({ selectedProvider: "gemini", selectedModel: "gemini-2.5-pro" });
});
