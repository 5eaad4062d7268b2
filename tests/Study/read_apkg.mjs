// Reads an Anki package with anki-reader and prints what it found as JSON: each deck's name
// with the question and answer of each of its cards.
//
//   node read_apkg.mjs ANKI_READER_FOLDER PACKAGE
import { readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
import { join } from 'node:path';

const [folder, packagePath] = process.argv.slice(2);
const { readAnkiPackage } = await import(pathToFileURL(join(folder, 'node_modules/anki-reader/lib/src/index.js')).href);
const bytes = readFileSync(packagePath);
const { collection } = await readAnkiPackage(new Blob([bytes]));
const decks = [];
for (const deck of Object.values(collection.getDecks())) {
  const cards = [];
  for (const card of Object.values(deck.getCards())) {
    const [question] = card.getQuestions ? card.getQuestions() : [];
    cards.push({ front: card.getFront(), back: card.getBack(), question: question ? question.getQuestionString() : null,
                 answer: question ? question.getAnswerString() : null });
  }
  decks.push({ id: deck.getId(), name: deck.getName(), cards });
}
console.log(JSON.stringify({ decks }));
