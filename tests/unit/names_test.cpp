// Creature and class names, letter for letter.
#include "world/names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace wyrmhold {
namespace {

// Pins the text creature_name gives for each code in one table, and checks that codes outside the
// table give "None". Both tests read the same table: the first walks its rows, the second uses it
// to skip the named codes in a range. A new name therefore needs a row here and a new count, or
// both tests can fail.
struct name_case {
    int32_t code;
    const char* name;
};

// The spelling is part of what is tested, "Squeletton" and "Beatle" included, so a name changed on
// one side alone fails. Gaps such as 177, 305 and 307 have no name.
const name_case named[] = {
    {1, "Warrior"}, {2, "Cleric"}, {3, "Mage"}, {4, "Thief"}, {12, "Lord"},
    {101, "Giant Rat"}, {102, "Green Slime"}, {103, "Dog"}, {104, "Land Dog"}, {105, "Serpent"},
    {106, "Fungus"}, {110, "Goblin"}, {111, "Nabos"}, {112, "Orc"}, {120, "Beatle"},
    {121, "Gor Dog"}, {122, "Giant Spider"}, {123, "Fire Serpent"}, {124, "Fire Beatle"},
    {130, "Rust Monster"}, {131, "Giant Worm"}, {132, "Absorbing Cube"}, {140, "Polar Geer"},
    {141, "Squeletton"}, {142, "Squeletton Zombi Wounded"}, {143, "Squeletton Zombi"}, {150, "Elf"},
    {151, "Human"}, {152, "Squeletton Sturdy"}, {153, "Dwarf"}, {154, "Squeletton Monster"},
    {160, "Mantos"}, {161, "Squeletton Brave"}, {162, "Sirian"}, {163, "Squeletton Floating"},
    {170, "Minotor"}, {171, "Floating Eye"}, {172, "Fire Squeletton"}, {173, "Pleidian"},
    {174, "Mage Eye"}, {175, "Squeletton Ogre"}, {176, "Ogre"}, {178, "Squeletton Armored"},
    {180, "Ibis"}, {181, "Medusa"}, {182, "Squeletton Warrior"}, {183, "Mantis"},
    {190, "Squeletton Evil"}, {191, "High Cleric"}, {192, "Majir"}, {193, "Warlock"}, {194, "Sir"},
    {300, "LockMaster"}, {301, "Druid"}, {302, "Lich"}, {303, "Dragon"}, {304, "Hydra"},
    {306, "Basilic"}, {308, "Sinister Lord"},
    {360, "Fire"}, {361, "Fire Fire"}, {362, "Fire Fire Fire"}, {363, "Water"}, {364, "Water Water"},
    {365, "Water Water Water"}, {366, "Earth"}, {367, "Earth Earth"}, {368, "Earth Earth Earth"},
    {369, "Air"}, {370, "Air Air"}, {371, "Air Air Air"},
};

TEST(CreatureNames, EveryNamedCode)
{
    EXPECT_EQ(std::size(named), 71u);
    for (const name_case& c : named) {
        EXPECT_STREQ(creature_name(c.code), c.name) << c.code;
        // Compares addresses, not letters: two calls with one code must return the same pointer.
        EXPECT_EQ(creature_name(c.code), creature_name(c.code)) << c.code;
    }
}

TEST(CreatureNames, EveryOtherCodeIsNone)
{
    // Covers 421 codes, 71 of them named, so 350 must give "None", among them 0 and the negative
    // ones.
    for (int32_t code = -20; code <= 400; ++code) {
        bool has_name = false;
        for (const name_case& c : named) has_name |= c.code == code;
        if (!has_name) {
            EXPECT_STREQ(creature_name(code), "None") << code;
        }
    }
    // Values that would find a name if part of the number were lost: -101 without its sign is 101,
    // and 65537 cut to 16 bits is 1. The two limits try the ends of the type.
    for (int32_t code : {std::numeric_limits<int32_t>::min(), -101, 1001, 1012, 65537,
                         std::numeric_limits<int32_t>::max()})
        EXPECT_STREQ(creature_name(code), "None") << code;
}

}  // namespace
}  // namespace wyrmhold
