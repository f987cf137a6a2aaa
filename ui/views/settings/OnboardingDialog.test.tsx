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

// The keyring's refusal, held back until the test lets it go.
function heldRefusal() {
  let refuse = () => {};
  host.overrides.set("plugin:credentials|set", () => new Promise((_, reject) => (refuse = () => reject(new Error(refusal)))));
  return () => refuse();
}

async function completeWithVerifiedGeminiKey() {
  fireEvent.change(screen.getByPlaceholderText("Enter your Gemini API Key"), { target: { value: "gm-key" } });
  fireEvent.click(screen.getAllByText("Verify Key")[2]);
  await screen.findByText("Valid");
  fireEvent.click(screen.getByText("Complete Setup"));
}

// The refusal runs through the page's promise chain before the next task.
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("a refused save during onboarding", () => {
  test.each([
    ["before", true],
    ["after", false],
  ])("that arrives %s the user goes Back is not shown on the next key step", async (_when, arrivesFirst) => {
    const refuse = heldRefusal();
    render(<OnboardingDialog />);
    await completeWithVerifiedGeminiKey();
    if (arrivesFirst) {
      refuse();
      expect((await screen.findByRole("alert")).textContent).toBe(refusal);
    }
    fireEvent.click(screen.getByText("Back"));
    if (!arrivesFirst) {
      refuse();
      await settle();
    }
    fireEvent.click(await screen.findByText("Use Locally Only"));
    await screen.findByText("API Configuration");
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
