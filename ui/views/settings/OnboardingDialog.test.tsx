import "../../test/host";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { useUiStore } from "../../data/uiStore";
import { host } from "../../test/host";
import { freshWorkspace } from "../../test/fixtures";
import { OnboardingDialog } from "./OnboardingDialog";

const refusal = "Could not store the API key for gemini: the system keyring is locked";

beforeEach(() => {
  freshWorkspace();
  // The Gemini row's check asks for the model's description.
  vi.stubGlobal("fetch", () => Promise.resolve(new Response("{}", { status: 200 })));
  useUiStore.setState({ onboardingModalOpen: true, onboardingStep: "local_only" });
});
afterEach(cleanup);

async function completeWithVerifiedGeminiKey() {
  fireEvent.change(screen.getByPlaceholderText("Enter your Gemini API Key"), { target: { value: "gm-key" } });
  fireEvent.click(screen.getAllByText("Verify Key")[2]);
  await screen.findByText("Valid");
  fireEvent.click(screen.getByText("Complete Setup"));
  return screen.findByRole("alert");
}

describe("a refused save during onboarding", () => {
  test("is shown on the key step, and is gone once the step starts again", async () => {
    host.overrides.set("plugin:credentials|set", () => {
      throw new Error(refusal);
    });
    render(<OnboardingDialog />);
    expect((await completeWithVerifiedGeminiKey()).textContent).toBe(refusal);

    fireEvent.click(screen.getByText("Back"));
    fireEvent.click(await screen.findByText("Use Locally Only"));
    await screen.findByText("API Configuration");
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
