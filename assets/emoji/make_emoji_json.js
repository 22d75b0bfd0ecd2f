// Builds assets/emoji/emoji.json from the npm package emojibase-data@17.0.0 (CLDR
// names and keywords in pt, ja and en):
//   npm install emojibase-data@17.0.0 && node make_emoji_json.js > emoji.json
const langs = ["pt", "ja", "en"];
const data = Object.fromEntries(langs.map(l => [l, require(`emojibase-data/${l}/data.json`)]));
const byHex = Object.fromEntries(langs.map(l => [l, Object.fromEntries(data[l].map(e => [e.hexcode, e]))]));
const groups = [[0, "smileys"], [1, "people"], [3, "nature"], [4, "food"], [5, "travel"], [6, "activities"], [7, "objects"], [8, "symbols"]];
const cap = 110;
const categories = groups.map(([g, id]) => {
  const list = data.en.filter(e => e.group === g && (e.version || 0) <= 13).sort((a, b) => a.order - b.order).slice(0, cap);
  return {
    id,
    emoji: list.map(e => {
      const names = {};
      for (const l of langs) {
        const x = byHex[l][e.hexcode];
        if (!x) continue;
        const parts = [x.label, ...(x.tags || []).filter(t => t !== x.label)].map(s => s.replace(/\|/g, " ").trim()).filter(Boolean);
        names[l] = parts.join("|");
      }
      return [e.emoji, names];
    }),
  };
});
process.stdout.write(JSON.stringify({categories}) + "\n");
