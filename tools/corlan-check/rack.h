// The cards the controller finds: from a rack file of the simulated rack, or
// from a slot list as the card scan reports it.
#pragma once
#include <string>
#include <vector>

namespace corlancheck {

constexpr int CARDS = 14;   // entries of the card table
constexpr int NETCARD = 13; // card index of the network card

enum class Model { Unknown, Empty, Cpu, Ios, Stmtr, Cymstr, Asda, Absenc, Dphio, Net };

struct Rack {
    bool Known = false; // slots 1-12 known
    std::string Source; // what gave them, for the summary
    Model Card[CARDS] = {};
    unsigned ModelNo[CARDS] = {}; // model number read from the slot (0 empty)
    int Tasks = 0;                // PLC tasks the CPU board asks for, 0 when not known

    Rack();
    Model At(int Index) const; // Unknown for an index outside the table
};

// Model of a card model number, as the scan creates its object.
Model ModelOf(unsigned ModelNo);
const char* ModelName(Model M);

// A rack file ([board] tasks, [slots] slot = model); false with Error when it
// cannot be read. Entries the simulated rack ignores go to Notes.
bool LoadRackFile(const std::string& Path, Rack& Out, std::string& Error, std::vector<std::string>& Notes);
// "2=0x83,5=0x81", or a file holding the scan's lines "CardID: 0x83 SlotID: 2 ..."
// (and "Allow PLC[..]: n" for the task count); false with Error when not taken.
bool LoadSlots(const std::string& Arg, Rack& Out, std::string& Error);

} // namespace corlancheck
