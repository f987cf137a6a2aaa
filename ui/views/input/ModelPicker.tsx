import { ChevronDown } from "lucide-react";
import { useEffect, useState } from "react";
import { toast } from "sonner";
import { appActions, useAppStore } from "../../data/appStore";
import { useModelsStore } from "../../data/modelsStore";
import { cn } from "../kit/cn";
import { Dialog, DialogHeader, DialogTitle } from "../kit/Dialog";
import { ProviderIcon } from "../kit/ProviderIcon";

// Thousands of tokens, halves rounding up: 128000 -> 128, 1048576 -> 1049.
export function contextThousands(contextWindow: number): number {
  return Math.round(contextWindow / 1000);
}

function capitalised(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

export function ModelPickerDialog({ isOpen, onClose }: { isOpen: boolean; onClose: () => void }) {
  const models = useModelsStore((state) => state.models);
  const isLoading = useModelsStore((state) => state.isLoading);
  const fetchModels = useModelsStore((state) => state.fetchModels);
  const selectedProvider = useAppStore((state) => state.selectedProvider);
  const selectedModel = useAppStore((state) => state.selectedModel);
  const apiKeys = useAppStore((state) => state.apiKeys);

  useEffect(() => {
    if (isOpen) void fetchModels();
  }, [isOpen, fetchModels]);

  const pick = (provider: string, model: string) => {
    if (!apiKeys[provider]) {
      toast.error(`Please set your ${provider} API key in settings`);
      return;
    }
    appActions.setSelectedProviderAndModel(provider, model);
    onClose();
  };

  return (
    <Dialog open={isOpen} onClose={onClose} className="max-w-md">
      <DialogHeader>
        <DialogTitle>Select AI Model</DialogTitle>
      </DialogHeader>
      {isLoading && <div className="flex h-32 items-center justify-center text-muted-foreground">Loading models...</div>}
      <div className="space-y-4">
        {Object.entries(models.providers).map(([provider, entry]) => (
          <section key={provider} className="space-y-2">
            <h3 className="font-semibold">{capitalised(provider)}</h3>
            {Object.entries(entry.models).map(([key, model]) => (
              <button
                key={key}
                type="button"
                onClick={() => pick(provider, key)}
                className={cn(
                  "flex w-full items-center gap-3 rounded-md border px-3 py-3 text-left hover:bg-accent",
                  provider === selectedProvider && key === selectedModel && "border-primary",
                )}
              >
                <ProviderIcon provider={provider} />
                <div>
                  <div className="font-medium">{key}</div>
                  <div className="text-xs text-muted-foreground">
                    Context: {contextThousands(model.context_window)}k tokens
                  </div>
                </div>
              </button>
            ))}
          </section>
        ))}
      </div>
    </Dialog>
  );
}

export function ModelPill() {
  const selectedProvider = useAppStore((state) => state.selectedProvider);
  const selectedModel = useAppStore((state) => state.selectedModel);
  const [open, setOpen] = useState(false);
  return (
    <>
      <button
        type="button"
        onClick={() => setOpen(true)}
        className="flex items-center gap-1.5 rounded-full bg-primary/10 px-3 py-1 text-xs hover:bg-primary/20"
      >
        <ProviderIcon provider={selectedProvider} cls="h-4 w-4" />
        {selectedProvider && selectedModel ? selectedModel : "Select Model"}
        <ChevronDown className="h-3 w-3" />
      </button>
      {open && <ModelPickerDialog isOpen={open} onClose={() => setOpen(false)} />}
    </>
  );
}
