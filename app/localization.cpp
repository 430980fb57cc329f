#include "app/localization.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <iterator>
#include <string_view>

namespace korvelconnect {

namespace {

struct StringResource {
    uint32_t id;
    std::string_view text;
};

// The program's string table, sorted by identifier. Texts are kept exactly as
// shipped, misspellings included.
constexpr StringResource kStringTable[] = {
    {2, "L'URL saisie n'est pas valide !"},
    {3, "Your url is not valid!"},
    {4, "The organization is not valid!"},
    {5, "L'organisation n'est pas valide !"},
    {6, "Passwords are not the same!"},
    {7, "Les mots de passes sont différents !"},
    {12, "Quitter"},
    {13, "Quit"},
    {14, "Configuration"},
    {15, "Configuration"},
    {20, "Secure desktop"},
    {21, "Bureau initial"},
    {22, "Default desktop"},
    {23, "Bureau sécurisé"},
    {24, "Organisation*"},
    {25, "Organization*"},
    {26, "URL*"},
    {27, "Identifiant"},
    {28, "Login"},
    {29, "Mot de passe"},
    {30, "Password"},
    {31, "Domain id"},
    {32, "ID du domaine"},
    {34, "Langue"},
    {36, "Language"},
    {37, "All new files will be removed\nDo you really want to switch secure workspace?"},
    {38,
     "Tous les fichiers crées au cours de cette sessions seront supprimés.\n"
     "Voulez-vous vraiment basculer vers le bureau initial ?"},
    {39, "Windows username"},
    {40, "Identifiant Windows"},
    {41, "retreive username used at logon"},
    {42, "compte utilisé à l'ouverture de session"},
    {43,
     "Confirmez-vous le basculement vers le bureau sécurisé ?\n"
     "Tous les fichiers créés au cours de cette session seront supprimés."},
    {44,
     "Do you really want to swith to secure workspace?\n"
     "All new files created during this session will be removed."},
    {45, "À propos"},
    {46, "About"},
    {47, "Automatic connection"},
    {48, "Connexion automatique"},
    {49, "ID favori ressource"},
    {50, "Resouce favory ID"},
    {55, "Lancer"},
    {56, "Launch"},
    {57, "Fermer"},
    {58, "Close"},
    {59, "Launched"},
    {60, "Lancé"},
    {61, "Closed"},
    {62, "Fermé"},
    {63, "Confirm password"},
    {64, "Confirmez mot de passe"},
    {65, "Secure desktop mode"},
    {66, "Bureau sécurisé activé"},
    {67, "* require fields"},
    {68, "* champs obligatoires"},
    {69, "Korvel Connect"},
    {70, "Hidden mode"},
    {71, "Mode transparent"},
    {72, "Impossible de lire l'identifiant Windows"},
    {73, "Impossible to read the Windows username"},
    {74, "Seuls les fichiers stockés dans ce répertoire seront préservés :"},
    {75, "Only files stored in this directory will be preserved:"},
    {80, "The settings could not be saved:"},
    {81, "Les paramètres n'ont pas pu être enregistrés :"},
    {82, "the disk is full."},
    {83, "le disque est plein."},
    {84, "permission denied."},
    {85, "accès refusé."},
    {86, "its folder does not exist."},
    {87, "son dossier n'existe pas."},
    {88, "the file is not yours, or is a link to a file that is not a settings file. It was left untouched."},
    {89,
     "le fichier ne vous appartient pas, ou est un lien vers un fichier qui n'est pas un fichier de paramètres. "
     "Il n'a pas été modifié."},
    {90, "system error"},
    {91, "erreur système"},
    {92, "The settings file could not be read: the program runs on default settings. The unreadable file was kept as:"},
    {93,
     "Le fichier de paramètres n'a pas pu être lu : le programme utilise les paramètres par défaut. "
     "Le fichier illisible a été conservé sous :"},
    {94, "The settings file could not be read: the program runs on default settings. File:"},
    {95, "Le fichier de paramètres n'a pas pu être lu : le programme utilise les paramètres par défaut. Fichier :"},
    {96,
     "The settings file is not yours, or is a link to a file that is not a settings file. It was left untouched "
     "and the program runs on default settings. File:"},
    {97,
     "Le fichier de paramètres ne vous appartient pas, ou est un lien vers un fichier qui n'est pas un fichier de "
     "paramètres. Il n'a pas été modifié et le programme utilise les paramètres par défaut. Fichier :"},
};

static_assert(std::is_sorted(std::begin(kStringTable), std::end(kStringTable),
                             [](const StringResource& a, const StringResource& b) { return a.id < b.id; }));

// Resource identifier per message index; 0 where the index has no text.
constexpr std::array<uint32_t, kLastMessageIndex + 1> kEnglishIds = {
    56, 58, 13, 15, 3,  4,  0,  0,  20, 22, 25, 26, 28, 30, 31, 0,  36,
    37, 44, 39, 41, 46, 47, 50, 59, 61, 63, 6,  65, 67, 70, 73, 75,
};
constexpr std::array<uint32_t, kLastMessageIndex + 1> kFrenchIds = {
    55, 57, 12, 14, 2,  5,  0,  0,  23, 21, 24, 26, 27, 29, 32, 0,  34,
    38, 43, 40, 42, 45, 48, 49, 60, 62, 64, 7,  66, 68, 71, 72, 74,
};

// Read and written on the user-interface thread; atomic so that a stray
// reader elsewhere is still well defined.
std::atomic<int32_t> g_languageFlag{0};

std::string lookup(const std::array<uint32_t, kLastMessageIndex + 1>& ids, int32_t index) {
    if (index < 0 || index > kLastMessageIndex) return {};
    uint32_t id = ids[static_cast<size_t>(index)];
    return id == 0 ? std::string() : loadStringResource(id);
}

}  // namespace

int32_t getLanguageFlag() noexcept { return g_languageFlag.load(std::memory_order_relaxed); }

void setLanguageFlag(int32_t flag) noexcept { g_languageFlag.store(flag, std::memory_order_relaxed); }

std::string loadStringResource(uint32_t id) {
    auto it = std::lower_bound(std::begin(kStringTable), std::end(kStringTable), id,
                               [](const StringResource& r, uint32_t key) { return r.id < key; });
    if (it == std::end(kStringTable) || it->id != id) return {};
    return std::string(it->text);
}

std::string loadEnglishString(int32_t index) { return lookup(kEnglishIds, index); }

std::string loadFrenchString(int32_t index) { return lookup(kFrenchIds, index); }

std::string loadLocalizedText(const LocalizedText& text) {
    return loadStringResource(getLanguageFlag() != 0 ? text.english : text.french);
}

std::string loadLocalizedString(int32_t index) {
    return getLanguageFlag() != 0 ? loadEnglishString(index) : loadFrenchString(index);
}

std::string loadUiText(UiText text) {
    struct Pair {
        const char* english;
        const char* french;
    };
    Pair pair{"", ""};
    switch (text) {
        case UiText::AboutDescription:
            pair = {"Remote access portal client", "Client du portail d'accès distant"};
            break;
        case UiText::MessageOk:
            pair = {"OK", "OK"};
            break;
        case UiText::SettingsOk:
            pair = {"OK", "Valider"};
            break;
        case UiText::Cancel:
            pair = {"Cancel", "Annuler"};
            break;
        case UiText::Yes:
            pair = {"Yes", "Oui"};
            break;
        case UiText::No:
            pair = {"No", "Non"};
            break;
        case UiText::HidePanel:
            pair = {"Hide", "Masquer"};
            break;
        case UiText::ShowHidePanel:
            pair = {"Show or hide the panel", "Afficher ou masquer le panneau"};
            break;
        case UiText::DownloadChooserTitle:
            pair = {"Save the file", "Enregistrer le fichier"};
            break;
        case UiText::DownloadSave:
            pair = {"Save", "Enregistrer"};
            break;
        case UiText::DownloadTitle:
            pair = {"Download", "Téléchargement"};
            break;
        case UiText::DownloadSaved:
            pair = {"The file was saved as {path}", "Le fichier a été enregistré sous {path}"};
            break;
        case UiText::DownloadFailed:
            pair = {"The file {name} was not saved: {reason}", "Le fichier {name} n'a pas été enregistré : {reason}"};
            break;
        case UiText::DownloadReasonNetwork:
            pair = {"the transfer broke off before its end.", "le transfert s'est interrompu avant la fin."};
            break;
        case UiText::DownloadReasonWrite:
            pair = {"it could not be written in the chosen folder.",
                    "il n'a pas pu être écrit dans le dossier choisi."};
            break;
        case UiText::DownloadReasonUnsupported:
            pair = {"its address cannot be fetched.", "son adresse ne peut pas être lue."};
            break;
    }
    return getLanguageFlag() != 0 ? pair.english : pair.french;
}

}  // namespace korvelconnect
