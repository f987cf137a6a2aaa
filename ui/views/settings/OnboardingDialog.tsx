import { ArrowRight, Monitor } from "lucide-react";
import { useState, type ReactNode } from "react";
import logo from "../../assets/logo.png";
import { appActions } from "../../data/appStore";
import { uiActions, useUiStore, type OnboardingStep } from "../../data/uiStore";
import { Button } from "../kit/Button";
import { Card, CardContent } from "../kit/Card";
import { cn } from "../kit/cn";
import { Dialog, DialogBody, DialogTitle } from "../kit/Dialog";
import { focusChatInput } from "../input/chatInputFocus";
import { allKeysBlank, ApiKeyForm, emptyKeyValues, storeKeys, type KeyValues } from "./ApiKeyForm";

type OptionVariant = "primary" | "outline" | "secondary";

const optionVariants: Record<OptionVariant, string> = {
  primary: "bg-linear-to-r from-primary/15 to-primary/5",
  outline: "border-2 bg-background hover:border-primary",
  secondary: "bg-secondary/40",
};

export function OptionCard({ icon, title, description, variant, onClick }: {
  icon: ReactNode;
  title: string;
  description: string;
  variant: OptionVariant;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      onClick={onClick}
      className={cn(
        "group flex w-full items-center gap-4 rounded-lg p-4 text-left transition-transform hover:scale-[1.02] hover:shadow-lg active:scale-[0.98]",
        optionVariants[variant],
      )}
    >
      <div className="rounded-md bg-background/60 p-2">{icon}</div>
      <div className="flex-1">
        <div className="font-semibold">{title}</div>
        <div className="text-sm text-muted-foreground">{description}</div>
      </div>
      <ArrowRight className="h-5 w-5 -translate-x-2 opacity-0 transition-all duration-300 group-hover:translate-x-0 group-hover:opacity-100" />
    </button>
  );
}

export function WelcomeStep({ onNext }: { onNext: (step: OnboardingStep) => void }) {
  return (
    <DialogBody>
      <h2 className="text-2xl font-bold">Welcome to Vemora Chat</h2>
      <p className="text-muted-foreground">
        The AI-powered chat app designed for developers. Before we get started, let's set up your experience.
      </p>
      <div className="main-gradient !min-h-0 rounded-lg p-4">
        <div className="glass rounded-md p-3">
          <div className="font-medium">How would you like to proceed?</div>
          <div className="text-sm">Choose one of the following options:</div>
        </div>
      </div>
      <OptionCard
        icon={<Monitor className="h-6 w-6" />}
        title="Use Locally Only"
        description="All data stays on your device, no account required"
        variant="primary"
        onClick={() => onNext("local_only")}
      />
    </DialogBody>
  );
}

// `onComplete` fails with the reason when a key could not be stored. The
// reason lives and goes with the step, as its keys do: entering the step
// again starts without it, even when it arrives after the step was left.
export function ApiKeyStep({ onBack, onComplete }: { onBack: () => void; onComplete: (values: KeyValues) => Promise<void> }) {
  const [values, setValues] = useState<KeyValues>(emptyKeyValues);
  const [saveFailure, setSaveFailure] = useState<string | null>(null);
  const complete = async () => {
    try {
      await onComplete(values);
    } catch (error) {
      setSaveFailure(error instanceof Error ? error.message : String(error));
    }
  };
  return (
    <>
      <DialogBody>
        <h2 className="text-2xl font-bold">API Configuration</h2>
        <p className="text-muted-foreground">Add your API keys to start using Vemora Chat</p>
        <Card>
          <CardContent className="space-y-4 pt-6">
            <ApiKeyForm initialValues={emptyKeyValues} onKeysChange={setValues} />
            <div className="rounded-md bg-secondary/50 p-3 text-sm wrap-anywhere">
              <div className="font-semibold">Note</div>
              Vemora Chat is open source: its code is public at https://github.com/vemora/vemora-chat.
            </div>
          </CardContent>
        </Card>
      </DialogBody>
      <div className="flex shrink-0 justify-between">
        <Button variant="outline" onClick={onBack}>
          Back
        </Button>
        <Button disabled={allKeysBlank(values)} onClick={() => void complete()}>
          Complete Setup
        </Button>
      </div>
      {saveFailure && (
        <p role="alert" className="text-sm text-destructive">
          {saveFailure}
        </p>
      )}
    </>
  );
}

export function OnboardingDialog() {
  const open = useUiStore((state) => state.onboardingModalOpen);
  const step = useUiStore((state) => state.onboardingStep);
  // A key the credential store refused is not saved: the dialog stays on the
  // key step, which shows the host's reason.
  const complete = async (values: KeyValues) => {
    await storeKeys(values, ["openai", "anthropic", "gemini"], appActions.setApiKey);
    appActions.completeOnboarding();
  };
  return (
    <Dialog
      open={open}
      hideCloseButton
      // It cannot be dismissed until the setup is complete.
      onClose={() => step === "completed" && uiActions.setOnboardingModalOpen(false)}
      className="max-w-[550px] overflow-hidden"
      // Opened at start-up, it has no control to return to: the user goes on
      // in the chat input.
      onCloseAutoFocus={(event) => {
        event.preventDefault();
        focusChatInput();
      }}
    >
      <DialogTitle className="sr-only">Set up Vemora Chat</DialogTitle>
      <div className="flex justify-center">
        <div className="h-12 w-12 overflow-hidden rounded-full">
          <img src={logo} alt="vemora logo" className="h-full w-full" />
        </div>
      </div>
      {step === "welcome" && <WelcomeStep onNext={uiActions.setOnboardingStep} />}
      {step === "local_only" && <ApiKeyStep onBack={() => uiActions.setOnboardingStep("welcome")} onComplete={complete} />}
    </Dialog>
  );
}
