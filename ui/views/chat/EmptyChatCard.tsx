import { MessagesSquare } from "lucide-react";
import { Card, CardDescription, CardHeader, CardTitle } from "../kit/Card";

export function EmptyChatCard() {
  return (
    <div className="flex flex-1 items-center justify-center">
      <Card className="glass text-center">
        <CardHeader className="items-center">
          <MessagesSquare className="mx-auto h-12 w-12 text-muted-foreground" />
          <CardTitle>What are you up to?</CardTitle>
          <CardDescription>Send your first message to start the conversation.</CardDescription>
        </CardHeader>
      </Card>
    </div>
  );
}
