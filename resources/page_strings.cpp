/*
 * Pairs numeric ids with English texts in one constant array and hands that array out as a string
 * table. Page titles come first, then the texts for the area controls, then one block per effect.
 * Titles and help texts draw on the same range of ids, so a new row must take a number that no
 * block uses yet.
 */
#include "resources/page_strings.h"

namespace zk::res {
namespace {

// The rows are grouped by page, not sorted by id: 111 stands before 110, and 179 before 173, so a
// search must not count on ascending order. Ids 154, 159, 166, 173, 181 and 188 are also the
// numbers of the dialog templates from Rain to Bump Map, which is why their texts describe a whole
// page instead of one control. Template 101, Aging, has no such row. The array takes its length
// from the initialiser, so a row can be added without touching a count.
constexpr win::StringEntry kStrings[] = {
    // Page titles.
    {1, "About"},
    {102, "Aging Settings"},
    {156, "Rain Settings"},
    {165, "Dizzy Settings"},
    {172, "Glass Tile Settings"},
    {178, "Lens Settings"},
    {187, "Maze Settings"},
    {205, "Bump Map Settings"},

    // The effect-area group of every page. There is no 112: the help line
    // stays empty over the Left edit (106, its up-down, explains it).
    {103, "Top value of the effect rectangle."},
    {104, "Right value of the effect rectangle."},
    {105, "Bottom value of the effect rectangle."},
    {106, "Left value of the effect rectangle."},
    {107, "Top value of the effect rectangle."},
    {108, "Right value of the effect rectangle."},
    {109, "Bottom value of the effect rectangle."},
    {111, "Enable area effect."},

    // Aging.
    {110, "Enable aging effect."},
    {114, "Apply the effect to the entire pixel."},
    {115, "Apply the effect to first channel-in RGB24 format."},
    {116, "Apply the effect to second channel-in RGB24 format."},
    {117, "Apply the effect to third channel-in RGB24 format."},
    {118, "Apply the effect to the pixel's Luminance-in RGB24 format."},
    {122, "Maximum number of scratches to add per frame."},
    {123, "Controls the dust density."},
    {124, "Controls the pits density."},
    {127, "Maximum height of scratch."},
    {129,
     "Check to add dust randomly, the effect will be applied with random density to randomly "
     "choosen frames."},
    {130, "Check to apply dust effect to all frames."},
    {131, "Check for random density value."},
    {132, "Add dust to the movie."},
    {133, "Add scratches to the movie."},
    {134, "Apply old-style movie colors (Colored or B&W)."},
    {135,
     "Check to add pits randomly, the effect will be applied with random density to randomly "
     "choosen frames."},
    {136, "Check to apply pits effect to all frames."},
    {137, "Check for random density value."},
    {139, "Add pits to the movie."},
    {140, "Random color is chosen for dust."},
    {141, "Original color is used for dust."},
    {142, "Apply custom color to the dust."},
    {143, "Set custom color for the dust."},
    {144, "Random color is chosen for pits."},
    {145, "Original color is used for pits."},
    {146, "Apply custom color to the pits."},
    {147, "Set custom color for the pits."},

    // Rain.
    {151, "Enable rain effect."},
    {152, "Controls waving speed."},
    {154, "NELM Video EFX Rain Filter Property Page."},
    {155, "Increase/Decrease rain drops."},
    {158, "Check to enable custom rain density."},

    // Dizzy.
    {159, "NELM Video EFX Dizzy Filter Property Page."},
    {160, "Enable dizzy effect."},
    {161, "Controls the zooming factor."},
    {164, "Controls the rotation speed of zoomed frame."},

    // Glass Tile.
    {166, "NELM Video EFX Glass Tile Filter Property Page."},
    {167, "Width of glass tiles."},
    {168, "Height of glass tiles."},
    {171, "Enable glass tile effect."},
    {179, "Refraction controls the distortion of image into tiles."},

    // Lens.
    {173, "NELM Video EFX Lens Filter Property Page."},
    {174, "Check to keep the the lens surroundings from the video."},
    {175, "Refraction controls the concavity of the lens."},
    {177, "Enable lens effect."},

    // Maze.
    {181, "NELM Video EFX Maze Filter Property Page."},
    {182, "Enable maze effect."},
    {183, "Number of breaks."},
    {185, "Reflections from the center."},
    {186, "Reflections distorted."},

    // Bump Map.
    {188, "NELM Video EFX Bump Map Filter Property Page."},
    {189, "Enable Bump mapping."},
    {190, "360 degree value that controls the light angle(in a horizontal plane)."},
    {192, "90 degree value that controls the light angle(in a vertical plane)."},
    {194,
     "Controls the shadow, 0 value will have no shadow, higher values will have deeper shadow."},
    {196,
     "Controls the relative strength of the directional light source(used to control shadows "
     "length)."},
    {198, "Horizontal offset move for the effect."},
    {201, "Vertical offset move for the effect."},
    {204, "Inverts the effect of shadow and light."},
};

}  // namespace

// The array has static storage, so whatever the returned table refers to stays valid after the
// call and for as long as the module is loaded. The conversion from the array happens in the
// return statement and carries the length along, which keeps the table and its size in step.
win::StringTable pageStrings() {
    return kStrings;
}

}  // namespace zk::res
