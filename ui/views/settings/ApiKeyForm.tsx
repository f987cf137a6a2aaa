import { Check, Loader2, X } from "lucide-react";
import { useRef, useState } from "react";
import anthropicLogo from "../../assets/providers/anthropic.svg";
import geminiLogo from "../../assets/providers/gemini.svg";
import openaiLogo from "../../assets/providers/openai.svg";
import { logger } from "../../data/logger";
import { defaultModels } from "../../data/modelsStore";
import { ProviderFactory } from "../../engine/providers/factory";
import { Badge } from "../kit/Badge";
import { Button } from "../kit/Button";
import { cn } from "../kit/cn";
import { Input, Label } from "../kit/Input";

export type KeyProvider = "anthropic" | "openai" | "gemini";
export type KeyValues = Record<KeyProvider, string>;

export const emptyKeyValues: KeyValues = { anthropic: "", openai: "", gemini: "" };

export interface ApiKeyProvider {
  type: KeyProvider;
  name: string;
  helpText: string;
  link: string;
  icon: string;
}

export const apiKeyProviders: ApiKeyProvider[] = [
  {
    type: "anthropic",
    name: "Anthropic API Key",
    helpText: "Used for Claude models.",
    link: "https://console.anthropic.com/settings/keys",
    icon: anthropicLogo,
  },
  {
    type: "openai",
    name: "OpenAI API Key",
    helpText: "Used for GPT models.",
    link: "https://platform.openai.com/api-keys",
    icon: openaiLogo,
  },
  {
    type: "gemini",
    name: "Gemini API Key",
    helpText: "Used for Gemini models.",
    link: "https://ai.google.dev/gemini-api/docs/api-key",
    icon: geminiLogo,
  },
];

export async function verifyApiKey(provider: string, key: string): Promise<boolean> {
  const model = defaultModels[provider];
  if (!model) throw new Error(`No default model found for provider: ${provider}`);
  return ProviderFactory.createProvider({ provider, apiKey: key, model }).validateApiKey(key);
}

export function allKeysBlank(values: Partial<KeyValues>): boolean {
  return apiKeyProviders.every(({ type }) => !values[type]?.trim());
}

interface RowState {
  key: string;
  isValid: boolean | null;
  isVerifying: boolean;
}

export function ApiKeyRow({ provider, state, onChange, onVerify }: {
  provider: ApiKeyProvider;
  state: RowState;
  onChange: (text: string) => void;
  onVerify: () => void;
}) {
  const fieldId = `${provider.type}-key`;
  return (
    <div className="space-y-2">
      <div className="flex items-center gap-2">
        <img src={provider.icon} alt={`${provider.name} icon`} className="h-5 w-5" />
        <Label htmlFor={fieldId}>{provider.name}</Label>
        {state.isValid === true && (
          <Badge className="ml-auto bg-green-700 text-white">
            <Check className="mr-1 h-3 w-3" />
            Valid
          </Badge>
        )}
        {state.isValid === false && (
          <Badge variant="destructive" className="ml-auto">
            <X className="mr-1 h-3 w-3" />
            Invalid
          </Badge>
        )}
      </div>
      <form
        className="flex gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          onVerify();
        }}
      >
        <Input
          id={fieldId}
          type="password"
          placeholder={`Enter your ${provider.name}`}
          value={state.key}
          onChange={(event) => onChange(event.target.value)}
          className={cn(
            state.isValid === true && "border-green-500 focus-visible:ring-green-500",
            state.isValid === false && "border-red-500 focus-visible:ring-red-500",
          )}
        />
        <Button type="submit" variant="secondary" disabled={!state.key.trim() || state.isVerifying}>
          {state.isVerifying ? (
            <>
              <Loader2 className="h-4 w-4 animate-spin" />
              Verifying
            </>
          ) : (
            "Verify Key"
          )}
        </Button>
      </form>
      <p className="text-xs text-muted-foreground">
        {provider.helpText}{" "}
        <a href={provider.link} target="_blank" rel="noreferrer" className="underline">
          Get key
        </a>
      </p>
    </div>
  );
}

export function ApiKeyForm({ initialValues, onKeysChange }: {
  initialValues: KeyValues;
  onKeysChange: (values: KeyValues) => void;
}) {
  const [rows, setRows] = useState<Record<KeyProvider, RowState>>(() => {
    const start = {} as Record<KeyProvider, RowState>;
    for (const { type } of apiKeyProviders) start[type] = { key: initialValues[type], isValid: null, isVerifying: false };
    return start;
  });
  // The latest texts, for a check that reports them as they stood when it began.
  const texts = useRef<KeyValues>({ ...initialValues });

  const patch = (type: KeyProvider, change: Partial<RowState>) =>
    setRows((current) => ({ ...current, [type]: { ...current[type], ...change } }));

  const change = (type: KeyProvider, text: string) => {
    texts.current = { ...texts.current, [type]: text };
    patch(type, { key: text, isValid: null });
  };

  const verify = async (type: KeyProvider) => {
    const snapshot = { ...texts.current };
    patch(type, { isVerifying: true, isValid: null });
    try {
      const valid = await verifyApiKey(type, snapshot[type]);
      patch(type, { isVerifying: false, isValid: valid });
      if (valid) onKeysChange(snapshot);
    } catch (error) {
      logger.error(`Error verifying ${type} API key:`, error);
      patch(type, { isVerifying: false, isValid: false });
    }
  };

  return (
    <div className="space-y-6">
      {apiKeyProviders.map((provider) => (
        <ApiKeyRow
          key={provider.type}
          provider={provider}
          state={rows[provider.type]}
          onChange={(text) => change(provider.type, text)}
          onVerify={() => void verify(provider.type)}
        />
      ))}
    </div>
  );
}

// Stores every non-empty value, unchanged, in the given provider order.
export async function storeKeys(values: KeyValues, order: KeyProvider[], setApiKey: (p: string, k: string) => Promise<void>) {
  for (const provider of order) {
    if (values[provider] !== "") await setApiKey(provider, values[provider]);
  }
}
