// How the key tests drive the key form of the settings and onboarding
// dialogs: the OpenAI field, opening the settings, typing a key that the
// local server then verifies (only a verified key reaches the save), and the
// key that a message sent next goes out with.
import { By, CONDITION_WAIT_MS, Key, located } from "./harness.mjs";
import { isCompletion, isModelList, openaiEvents, openaiFinish, openaiModelList, openaiText } from "./provider_server_node.mjs";

export const keyField = By.css("#openai-key");
export const settingsText = "Configure your application preferences and API keys";
export const settingsKeyField = By.xpath(
  `//*[@role="dialog"][.//*[normalize-space(text())=${JSON.stringify(settingsText)}]]//input[@id="openai-key"]`,
);

export async function openSettings(app) {
  await app.session.findElement(By.css('button[aria-label="Settings"]')).click();
  return app.session.wait(located(keyField), CONDITION_WAIT_MS);
}

// Types the key into the OpenAI field, replacing what it held, and has the
// local provider server accept it.
export async function enterVerifiedKey(app, server, key) {
  const field = await app.session.wait(located(keyField), CONDITION_WAIT_MS);
  await field.sendKeys(Key.chord(Key.CONTROL, "a"));
  await field.sendKeys(key);
  server.reply({ match: isModelList, body: openaiModelList("gpt-4o-2024-08-06") });
  await app.session.findElement(By.xpath(`//input[@id="openai-key"]/following::button[normalize-space()="Verify Key"][1]`)).click();
  await app.waitForText("Valid");
}

// Sends a message and returns the authorization header its request carried.
export async function authorizationOfNextRequest(app, server) {
  server.reply({ match: isCompletion, body: openaiEvents([openaiText("Hi."), openaiFinish("stop")]) });
  const input = app.session.findElement(By.css('textarea[placeholder="Type your message here..."]'));
  await input.sendKeys("Hello", Key.ENTER);
  await app.waitForText("Hi.");
  return server.requests.filter(isCompletion).at(-1).headers.authorization;
}
