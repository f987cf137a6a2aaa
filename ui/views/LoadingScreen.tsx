// Shown while the app starts: the plain theme background over the page
// gradient, a spinning ring and the heading.
export function LoadingScreen() {
  return (
    <div className="fixed inset-0 flex flex-col items-center justify-center gap-4 bg-background text-foreground">
      <div
        className="h-12 w-12 animate-spin rounded-full border-4 border-muted border-t-primary"
        role="status"
        aria-hidden="true"
      />
      <h1 className="text-lg font-medium">Loading application...</h1>
    </div>
  );
}
