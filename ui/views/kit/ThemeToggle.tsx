import { Monitor, Moon, Sun } from "lucide-react";
import { appActions, useAppStore, type Theme } from "../../data/appStore";
import { Button } from "./Button";

const choices: { theme: Theme; label: string; Icon: typeof Sun }[] = [
  { theme: "light", label: "Light mode", Icon: Sun },
  { theme: "dark", label: "Dark mode", Icon: Moon },
  { theme: "system", label: "System theme", Icon: Monitor },
];

export function ThemeToggle() {
  const current = useAppStore((state) => state.theme);
  return (
    <div className="flex gap-1">
      {choices.map(({ theme, label, Icon }) => (
        <Button
          key={theme}
          size="icon"
          variant={current === theme ? "default" : "ghost"}
          aria-label={label}
          title={label}
          onClick={() => appActions.setTheme(theme)}
        >
          <Icon className="h-4 w-4" />
        </Button>
      ))}
    </div>
  );
}
