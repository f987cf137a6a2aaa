import { useState } from "react";
import { appActions, useAppStore } from "../../data/appStore";
import { uiActions } from "../../data/uiStore";
import { Button } from "../kit/Button";
import { Dialog, DialogBody, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../kit/Dialog";
import { ThemeToggle } from "../kit/ThemeToggle";
import { ApiKeyForm, storeKeys, type KeyValues } from "./ApiKeyForm";

// Mounted only while the settings flag is set, so its key values start from
// the stored keys at every opening.
export function SettingsDialog() {
  const storedKeys = useAppStore((state) => state.apiKeys);
  const [values, setValues] = useState<KeyValues>(() => ({
    anthropic: storedKeys.anthropic ?? "",
    openai: storedKeys.openai ?? "",
    gemini: storedKeys.gemini ?? "",
  }));
  const [saveFailure, setSaveFailure] = useState<string | null>(null);
  const close = () => uiActions.setSettingsModalOpen(false);
  // A key the credential store refused is not saved: the dialog stays open
  // with the host's reason.
  const save = async () => {
    // An empty value keeps the stored key: this dialog never removes one.
    try {
      await storeKeys(values, ["openai", "anthropic", "gemini"], appActions.setApiKey);
    } catch (error) {
      setSaveFailure(error instanceof Error ? error.message : String(error));
      return;
    }
    close();
  };
  return (
    <Dialog open onClose={close} className="max-w-[500px] overflow-hidden">
      <DialogHeader>
        <DialogTitle>Settings</DialogTitle>
        <DialogDescription>Configure your application preferences and API keys</DialogDescription>
      </DialogHeader>
      <DialogBody>
        <section className="space-y-2">
          <h3 className="font-medium">Appearance</h3>
          <p className="text-sm text-muted-foreground">Choose your preferred theme for the application</p>
          <div className="flex justify-center">
            <ThemeToggle />
          </div>
        </section>
        <hr />
        <section className="space-y-2">
          <h3 className="font-medium">API Keys</h3>
          <ApiKeyForm initialValues={values} onKeysChange={setValues} />
        </section>
      </DialogBody>
      {/* Outside the scrolling body, so the reason shows beside the button
          that was pressed however far the body is scrolled. */}
      {saveFailure && (
        <p role="alert" className="text-sm text-destructive">
          {saveFailure}
        </p>
      )}
      <DialogFooter>
        <Button variant="outline" onClick={close}>
          Cancel
        </Button>
        <Button onClick={() => void save()}>Save changes</Button>
      </DialogFooter>
    </Dialog>
  );
}
