/*
 * Keeps the texts of the online pages (downloads, remote assistance, donation, updates and the
 * e-mail copier) as one fixed table of entries, each a key followed by its French text and then
 * its English text, and hands the whole table out as one text block.
 */
#include "core/app/texts.h"

namespace velmora {

namespace {
// The table has static storage for the whole run, so the block returned below can point straight
// into it; braced words such as {name} and {reason} are spelled the same in both languages.
const TextEntry ENTRIES[] = {
    // Downloads.
    {"official_downloads", "Téléchargements officiels", "Official downloads"},
    // Assistance.
    {"remote_title", "Assistance à distance", "Remote assistance"},
    {"download_tool", "Télécharger {name}", "Download {name}"},
    {"open_download", "Ouvrir le téléchargement", "Open download"},
    {"donation_title", "Soutenir Velmora", "Support Velmora"},
    {"donation_text", "Si ce logiciel t'aide, tu peux offrir un petit café à son créateur.",
     "If this tool helps you, you can buy its creator a small coffee."},
    {"donation_button", "Offrir un café", "Buy a coffee"},
    {"donation_missing_title", "Lien PayPal à configurer", "PayPal link missing"},
    {"donation_missing_text", "Crée ton lien PayPal.Me, puis donne-moi l'adresse pour l'intégrer ici.",
     "Create your PayPal.Me link, then send me the address so I can add it here."},
    {"free_title", "Velmora est entièrement gratuit", "Velmora is completely free"},
    {"free_discover", "Découvrir nos autres logiciels", "Discover our other software"},
    {"updates_label", "Mises à jour Velmora", "Velmora updates"},
    {"check_updates", "Vérifier les mises à jour", "Check for updates"},
    // E-mail copier.
    {"email_title", "Copie rapide d'e-mails", "Quick email copier"},
    {"copy", "Copier", "Copy"},
    {"remove", "Retirer", "Remove"},
    {"save", "Enregistrer", "Save"},
    {"email_copied_short", "Copié !", "Copied!"},
    {"email_saved_short", "Enregistré !", "Saved!"},
    {"email_not_saved_title", "Adresses non enregistrées", "Addresses not saved"},
    {"email_not_saved", "Les adresses n'ont pas pu être enregistrées ; elles restent affichées.\n\n{reason}",
     "The addresses could not be saved; they are still shown.\n\n{reason}"},
};
}  // namespace

TextBlock texts_online() {
    // std::size counts the entries from the array type itself, so adding an entry needs no change
    // here.
    return {ENTRIES, std::size(ENTRIES)};
}

}  // namespace velmora
