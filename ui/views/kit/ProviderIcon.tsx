import anthropicLogo from "../../assets/providers/anthropic.svg";
import geminiLogo from "../../assets/providers/gemini.svg";
import openaiLogo from "../../assets/providers/openai.svg";
import { cn } from "./cn";

const logos: Record<string, string> = {
  openai: openaiLogo,
  anthropic: anthropicLogo,
  gemini: geminiLogo,
};

// The provider's logo, 20 pixels square; nothing for an unknown provider.
export function ProviderIcon({ provider, cls }: { provider: string; cls?: string }) {
  const logo = logos[provider];
  if (!logo) return null;
  return <img src={logo} alt={provider} className={cn("h-5 w-5", cls)} />;
}
