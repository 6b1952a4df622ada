/*
 * Maps a class or creature code to fixed text through one switch, with no state and no setup
 * needed before a call.
 */
#include "world/names.h"

namespace wyrmhold {

// The pointer leads to a string literal, so callers must neither free nor change it. It is never
// null, so it can be printed without a check.
const char* creature_name(int32_t code)
{
    switch (code) {
    case 1: return "Warrior";
    case 2: return "Cleric";
    case 3: return "Mage";
    case 4: return "Thief";
    case 12: return "Lord";

    case 101: return "Giant Rat";
    case 102: return "Green Slime";
    case 103: return "Dog";
    case 104: return "Land Dog";
    case 105: return "Serpent";
    case 106: return "Fungus";
    case 110: return "Goblin";
    case 111: return "Nabos";
    case 112: return "Orc";
    case 120: return "Beatle";
    case 121: return "Gor Dog";
    case 122: return "Giant Spider";
    case 123: return "Fire Serpent";
    case 124: return "Fire Beatle";
    case 130: return "Rust Monster";
    case 131: return "Giant Worm";
    case 132: return "Absorbing Cube";
    case 140: return "Polar Geer";
    case 141: return "Squeletton";
    case 142: return "Squeletton Zombi Wounded";
    case 143: return "Squeletton Zombi";
    case 150: return "Elf";
    case 151: return "Human";
    case 152: return "Squeletton Sturdy";
    case 153: return "Dwarf";
    case 154: return "Squeletton Monster";
    case 160: return "Mantos";
    case 161: return "Squeletton Brave";
    case 162: return "Sirian";
    case 163: return "Squeletton Floating";
    case 170: return "Minotor";
    case 171: return "Floating Eye";
    case 172: return "Fire Squeletton";
    case 173: return "Pleidian";
    case 174: return "Mage Eye";
    case 175: return "Squeletton Ogre";
    case 176: return "Ogre";
    case 178: return "Squeletton Armored";
    case 180: return "Ibis";
    case 181: return "Medusa";
    case 182: return "Squeletton Warrior";
    case 183: return "Mantis";
    case 190: return "Squeletton Evil";
    case 191: return "High Cleric";
    case 192: return "Majir";
    case 193: return "Warlock";
    case 194: return "Sir";

    // Codes from here on exceed 255, so a caller that keeps a code in a single byte would lose
    // them.
    case 300: return "LockMaster";
    case 301: return "Druid";
    case 302: return "Lich";
    case 303: return "Dragon";
    case 304: return "Hydra";
    case 306: return "Basilic";
    case 308: return "Sinister Lord";

    // Codes 360 to 371 form four groups of three, and the word repeats once more with each step.
    // For 365, 365 - 360 = 5 is group 1 with remainder 2, hence Water three times.
    case 360: return "Fire";
    case 361: return "Fire Fire";
    case 362: return "Fire Fire Fire";
    case 363: return "Water";
    case 364: return "Water Water";
    case 365: return "Water Water Water";
    case 366: return "Earth";
    case 367: return "Earth Earth";
    case 368: return "Earth Earth Earth";
    case 369: return "Air";
    case 370: return "Air Air";
    case 371: return "Air Air Air";

    // Catches zero, negative codes and the gaps between listed ones, such as 177 or 305. No listed
    // code returns this text, so it marks an unnamed code unambiguously.
    default: return "None";
    }
}

}  // namespace wyrmhold
